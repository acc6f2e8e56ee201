#include "selfupdate/runtime_switch.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <system_error>
#include <tuple>

#include "app/log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text.h"
#include "selfupdate/handover_routines.h"

namespace varnel::selfupdate {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& path) { return platform::exists_no_follow(path); }

std::string name_text(const fs::path& p) {
    auto u = p.filename().u8string();
    return std::string(u.begin(), u.end());
}

std::vector<std::string> obsolete_names(const RuntimeSwitch& change) {
    std::vector<std::string> names;
    std::ifstream in(change.backup() / kObsoleteNamesFile, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Only plain names of this folder: the list decides what is moved.
        if (line.empty() || line == "." || line == ".." ||
            line.find_first_of("/\\") != std::string::npos || line == change.executable_name ||
            line == kRuntimeFolderName)
            continue;
        names.push_back(line);
    }
    return names;
}

// An updater started from the update area: its own switch may be under way.
bool updater_running() {
    const fs::path runtime = platform::local_data_folder() / kAppName / "updater-runtime";
    std::error_code ec;
    if (!fs::is_directory(runtime, ec)) return false;
    const fs::path area = platform::real_path(runtime);
    const std::string updater = updater_executable_name();
    for (const auto& process : platform::list_processes()) {
        if (name_text(process.executable) != updater) continue;
        fs::path folder = platform::real_path(process.executable).parent_path().parent_path();
        if (folder == area) return true;
    }
    return false;
}

}  // namespace

fs::path RuntimeSwitch::staging() const {
    return target / platform::path_from_utf8(fmt::format(".{}.new-{}", executable_name, id));
}

fs::path RuntimeSwitch::backup() const {
    return target / platform::path_from_utf8(fmt::format(".{}.old-{}", executable_name, id));
}

bool is_switch_id(std::string_view id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::vector<RuntimeSwitch> find_runtime_switches(const fs::path& target) {
    std::vector<RuntimeSwitch> found;
    for (const auto& entry : fs::directory_iterator(target)) {
        const std::string name = name_text(entry.path());
        // ".{exe}.new-{id}" or ".{exe}.old-{id}"
        constexpr std::size_t kTail = 4 + 32;  // "new-" or "old-", then the id
        if (name.size() < 3 + kTail || name[0] != '.' || name[name.size() - kTail - 1] != '.')
            continue;
        const std::string_view tail = std::string_view(name).substr(name.size() - kTail);
        if (!(tail.starts_with("new-") || tail.starts_with("old-")) ||
            !is_switch_id(tail.substr(4)))
            continue;
        RuntimeSwitch change{target, name.substr(1, name.size() - kTail - 2),
                             std::string(tail.substr(4))};
        if (change.executable_name.empty()) continue;
        bool known = std::any_of(found.begin(), found.end(), [&](const RuntimeSwitch& other) {
            return other.executable_name == change.executable_name && other.id == change.id;
        });
        if (!known) found.push_back(change);
    }
    std::sort(found.begin(), found.end(), [](const RuntimeSwitch& a, const RuntimeSwitch& b) {
        return std::tie(a.executable_name, a.id) < std::tie(b.executable_name, b.id);
    });
    return found;
}

bool switch_committed(const RuntimeSwitch& change) {
    return present(change.backup()) &&
           !present(change.staging() / platform::path_from_utf8(change.executable_name));
}

SwitchSteps plain_switch_steps() {
    SwitchSteps steps;
    steps.move = [](const fs::path& from, const fs::path& to) {
        std::error_code ec;
        platform::replace_file(from, to, ec);
        if (ec) throw fs::filesystem_error("rename", from, to, ec);
    };
    steps.remove = [](const fs::path& path) {
        std::error_code ec;
        auto kind = platform::link_kind(path, ec);
        if (!ec && kind != platform::LinkKind::None) {
            platform::remove_link(path, ec);
        } else if (!ec) {
            auto status = fs::symlink_status(path, ec);
            if (status.type() == fs::file_type::not_found) return;
            if (!ec) {
                if (status.type() == fs::file_type::directory)
                    platform::remove_tree(path, ec);
                else
                    platform::remove_file(path, ec);
            }
        }
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw fs::filesystem_error("remove", path, ec);
    };
    return steps;
}

void roll_back_switch(const RuntimeSwitch& change, const SwitchSteps& steps) {
    const fs::path staging = change.staging();
    const fs::path backup = change.backup();
    if (present(backup)) {
        const std::vector<std::string> replaced = {std::string(kRuntimeFolderName),
                                                   change.executable_name};
        for (const std::string& name : replaced) {
            const fs::path current = change.target / platform::path_from_utf8(name);
            const fs::path staged = staging / platform::path_from_utf8(name);
            // A new entry already in place goes back to the staging folder in one rename, so
            // the entries keep saying which half of the switch each name is in.
            if (present(staging) && !present(staged) && present(current))
                steps.move(current, staged);
        }
        std::vector<std::string> restored = replaced;
        for (auto& name : obsolete_names(change)) restored.push_back(name);
        for (const std::string& name : restored) {
            const fs::path current = change.target / platform::path_from_utf8(name);
            const fs::path old = backup / platform::path_from_utf8(name);
            if (present(old) && !present(current)) steps.move(old, current);
        }
        // The backup goes first: without it, what is left is a staging folder only.
        steps.remove(backup);
    }
    if (present(staging)) steps.remove(staging);
}

void finish_switch(const RuntimeSwitch& change, const SwitchSteps& steps) {
    const fs::path staging = change.staging();
    const fs::path backup = change.backup();
    for (const std::string& name : obsolete_names(change)) {
        const fs::path current = change.target / platform::path_from_utf8(name);
        if (present(current)) steps.move(current, backup / platform::path_from_utf8(name));
    }
    // The staging folder first: without it, what is left is a backup folder, still committed.
    if (present(staging)) steps.remove(staging);
    if (present(backup)) steps.remove(backup);
}

SwitchOutcome recover_switch(const RuntimeSwitch& change, const SwitchSteps& steps) {
    if (switch_committed(change)) {
        finish_switch(change, steps);
        return SwitchOutcome::Finished;
    }
    roll_back_switch(change, steps);
    return SwitchOutcome::RolledBack;
}

void recover_runtime_switches_at_start(const fs::path& folder) {
    try {
        auto changes = find_runtime_switches(folder);
        if (changes.empty()) return;
        if (updater_running()) {
            log::info("独立更新器正在运行，暂不检查未完成的运行时切换");
            return;
        }
        const SwitchSteps steps = plain_switch_steps();
        for (const auto& change : changes) {
            const bool committed = switch_committed(change);
            log::warning("检测到未完成的运行时切换 {}，正在{}", change.id,
                         committed ? "完成切换" : "回滚");
            try {
                recover_switch(change, steps);
                log::info("运行时切换 {} 已{}", change.id, committed ? "完成" : "回滚");
            } catch (const std::exception& e) {
                log::setup_logging().exception(
                    fmt::format("运行时切换 {} 恢复失败: {}", change.id, e.what()), e);
            }
        }
    } catch (const std::exception& e) {
        log::setup_logging().exception(fmt::format("检查运行时切换失败: {}", e.what()), e);
    }
}

}  // namespace varnel::selfupdate
