#include "addons/flavours.h"

#include <algorithm>
#include <system_error>

namespace varnel::addons {
namespace {

struct FlavourRow {
    std::string_view key;
    std::string_view folder;
    std::string_view executable;
    std::string_view display;
};

constexpr std::array<FlavourRow, 6> kTable = {{
    {"forever", "_classic_beta_", "WowB.exe", "无限服"},
    {"retail", "_retail_", "Wow.exe", "正式服"},
    {"classic", "_classic_", "WowClassic.exe", "熊猫人"},
    {"titan", "_classic_titan_", "WowClassic.exe", "时光服"},
    {"anniversary", "_anniversary_", "WowClassic.exe", "燃烧的远征"},
    {"era", "_classic_era_", "WowClassic.exe", "经典旧世"},
}};

const FlavourRow* row(std::string_view key) {
    for (const auto& r : kTable)
        if (r.key == key) return &r;
    return nullptr;
}

}  // namespace

std::string_view addon_dir_name(std::string_view wowType) {
    const auto* r = row(wowType);
    return r ? r->folder : std::string_view();
}

std::string_view game_executable_name(std::string_view wowType) {
    const auto* r = row(wowType);
    return r ? r->executable : std::string_view("WowClassic.exe");
}

std::string_view display_name(std::string_view wowType) {
    const auto* r = row(wowType);
    return r ? r->display : std::string_view();
}

bool is_flavour(std::string_view key) { return row(key) != nullptr; }

std::optional<PathRecord> check_path_is_wow(const std::filesystem::path& path,
                                            std::string_view wowType) {
    namespace fs = std::filesystem;
    const auto* r = row(wowType);
    if (!r || path.empty()) return std::nullopt;
    fs::path folder = path;
    // "C:/Games/_retail_/" names the same folder as "C:/Games/_retail_".
    if (!folder.has_filename()) folder = folder.parent_path();
    if (folder.filename().u8string() != std::u8string(r->folder.begin(), r->folder.end()))
        return std::nullopt;
    std::error_code ec;
    const fs::path exe =
        folder / fs::path(std::u8string(r->executable.begin(), r->executable.end()));
    if (!fs::exists(exe, ec) || fs::is_directory(exe, ec)) return std::nullopt;

    PathRecord record{folder / "Interface" / "AddOns",
                      folder / "Interface" / "AddOns" / "CorvaneDB", folder / "WTF" / "Account"};
    for (const auto* p : {&record.addonPath, &record.savePath, &record.wtfPath}) {
        fs::create_directories(*p, ec);
        if (ec && !fs::is_directory(*p)) return std::nullopt;
    }
    return record;
}

std::shared_ptr<const PathRows> PathTable::snapshot() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

std::optional<PathRecord> PathTable::find(std::string_view wowType) const {
    auto rows = snapshot();
    for (const auto& [key, record] : *rows)
        if (key == wowType) return record;
    return std::nullopt;
}

void PathTable::replace(PathRows rows) {
    // Keep flavour order whatever order the caller used.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        auto index = [](std::string_view k) {
            return std::find(kFlavours.begin(), kFlavours.end(), k) - kFlavours.begin();
        };
        return index(a.first) < index(b.first);
    });
    auto fresh = std::make_shared<const PathRows>(std::move(rows));
    std::lock_guard lock(mutex_);
    rows_ = std::move(fresh);
}

void PathTable::set(std::string_view wowType, std::optional<PathRecord> record) {
    std::lock_guard lock(mutex_);
    PathRows rows;
    for (const auto& r : *rows_)
        if (r.first != wowType) rows.push_back(r);
    if (record) {
        auto index = [](std::string_view k) {
            return std::find(kFlavours.begin(), kFlavours.end(), k) - kFlavours.begin();
        };
        auto at = std::find_if(rows.begin(), rows.end(),
                               [&](const auto& r) { return index(r.first) > index(wowType); });
        rows.insert(at, {std::string(wowType), std::move(*record)});
    }
    rows_ = std::make_shared<const PathRows>(std::move(rows));
}

}  // namespace varnel::addons
