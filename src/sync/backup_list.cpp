#include "sync/backup_list.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <system_error>

#include "addons/flavours.h"
#include "platform/files.h"
#include "sync/constants.h"
#include "sync/local_backups.h"

namespace varnel::sync {

namespace fs = std::filesystem;

BackupScan scan_backups(const fs::path& folder, const std::optional<BackupStamp>& last,
                        bool force) {
    BackupScan scan;
    scan.stamp.folder = folder;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        scan.names.emplace();
        return scan;
    }
    auto written = platform::modified_time(folder);  // full resolution on Windows too
    scan.stamp.mtime_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
    if (!force && last && *last == scan.stamp) return scan;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = utf8(entry.path().filename());
        std::error_code entry_ec;
        if (is_snapshot_name(name) && entry.is_directory(entry_ec))
            names.push_back(std::move(name));
    }
    std::sort(names.rbegin(), names.rend());
    scan.names = std::move(names);
    return scan;
}

std::string snapshot_contents(const fs::path& snapshot) {
    std::string text;
    std::error_code ec;
    for (std::string_view wowType : addons::kFlavours) {
        fs::path flavour = snapshot / path_of(wowType);
        if (!fs::is_directory(flavour, ec)) continue;
        std::map<std::string, std::vector<std::string_view>> accounts;  // sorted by code
        for (auto it = fs::directory_iterator(flavour, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            std::error_code entry_ec;
            if (!it->is_directory(entry_ec)) continue;
            std::vector<std::string_view> files;
            for (std::string_view file : TARGET_FILES)
                if (fs::is_regular_file(it->path() / path_of(file), entry_ec))
                    files.push_back(file.substr(0, file.find('.')));
            if (!files.empty()) accounts.emplace(utf8(it->path().filename()), std::move(files));
        }
        if (accounts.empty()) continue;
        if (!text.empty()) text += "；";
        text += std::string(addons::display_name(wowType)) + "：";
        bool first = true;
        for (const auto& [account, files] : accounts) {
            if (!first) text += "、";
            first = false;
            text += account;
            if (files.size() < TARGET_FILES.size()) text += "（仅 " + std::string(files[0]) + "）";
        }
    }
    return text.empty() ? "空备份" : text;
}

bool BackupRefreshTurn::request(bool force) {
    if (!busy_) {
        busy_ = true;
        return true;
    }
    pending_ = pending_.value_or(false) || force;
    return false;
}

std::optional<bool> BackupRefreshTurn::finish() {
    auto next = std::exchange(pending_, std::nullopt);
    busy_ = next.has_value();
    return next;
}

}  // namespace varnel::sync
