#include "addons/legacy_cleanup.h"

#include <filesystem>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "addons/name_text.h"
#include "platform/files.h"
#include "platform/text.h"

namespace varnel::addons {
namespace fs = std::filesystem;

namespace {

// The flavour table, held here again so the cleanup does not depend on the path controller.
struct GameFolder {
    const char* folder;
    const char* wow_type;
    const char* executable;
};
constexpr GameFolder kGameFolders[] = {
    {"_classic_beta_", "forever", "WowB.exe"},
    {"_retail_", "retail", "Wow.exe"},
    {"_classic_", "classic", "WowClassic.exe"},
    {"_classic_titan_", "titan", "WowClassic.exe"},
    {"_anniversary_", "anniversary", "WowClassic.exe"},
    {"_classic_era_", "era", "WowClassic.exe"},
};

fs::path normalised_absolute(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) abs = p;
    abs = abs.lexically_normal();
    if (!abs.has_filename() && abs.has_parent_path() && abs != abs.root_path())
        abs = abs.parent_path();
    return abs;
}

// The flavour folder test of the cleanup: the name compared without regard to letter case.
bool is_game_folder(const fs::path& folder, const GameFolder& game) {
    if (fold_case(platform::path_text(folder.filename())) != fold_case(game.folder)) return false;
    std::error_code ec;
    return fs::is_regular_file(folder / game.executable, ec);
}

enum class Outcome { Removed, Absent, Skipped };

Outcome remove_retired(const fs::path& target, const std::string& name) {
    if (!platform::exists_no_follow(target)) return Outcome::Absent;
    std::error_code ec;
    auto kind = platform::link_kind(target, ec);
    if (ec) throw fs::filesystem_error("inspect", target, ec);
    if (kind == platform::LinkKind::None &&
        fs::symlink_status(target, ec).type() != fs::file_type::directory)
        throw std::runtime_error("目标不是插件目录");
    if (fs::symlink_status(target / platform::path_from_utf8(name + ".toc"), ec).type() !=
        fs::file_type::regular)
        return Outcome::Skipped;
    if (kind != platform::LinkKind::None)
        platform::remove_link(target, ec);
    else
        platform::remove_tree(target, ec);
    if (ec) throw std::runtime_error(platform::error_text_with_code(ec));
    return Outcome::Removed;
}

}  // namespace

CleanupResult remove_configured_addons(const settings::Record& settings) {
    CleanupResult result;
    if (!settings.is_object() || !settings.contains("path") || !settings["path"].is_object())
        return result;
    const auto& paths = settings["path"];

    std::vector<fs::path> installations;
    std::set<std::string> seen_installations;
    for (const auto& game : kGameFolders) {
        if (!paths.contains(game.wow_type) || !paths[game.wow_type].is_string()) continue;
        std::string stored = trim(paths[game.wow_type].get<std::string>());
        if (stored.empty()) continue;
        ++result.configured_paths;
        fs::path folder = normalised_absolute(platform::path_from_utf8(stored));
        if (!is_game_folder(folder, game)) {
            result.invalid_path_types.push_back(game.wow_type);
            continue;
        }
        fs::path installation = folder.parent_path();
        if (seen_installations.insert(fold_case(platform::path_text(installation))).second)
            installations.push_back(installation);
    }

    std::set<std::string> seen_addon_folders;
    for (const auto& installation : installations) {
        // The game folders beside it, matched without regard to letter case.
        std::vector<fs::path> children;
        std::error_code ec;
        for (fs::directory_iterator it(installation, ec), end; !ec && it != end; it.increment(ec))
            children.push_back(it->path());
        for (const auto& game : kGameFolders) {
            for (const auto& child : children) {
                if (!is_game_folder(child, game)) continue;
                fs::path addons = child / "Interface" / "AddOns";
                if (!seen_addon_folders.insert(fold_case(platform::path_text(addons))).second)
                    continue;
                ++result.checked_paths;
                for (const char* retired : kRetiredAddons) {
                    const std::pair<std::string, std::string> entry{game.wow_type, retired};
                    try {
                        switch (remove_retired(addons / retired, retired)) {
                            case Outcome::Removed:
                                result.removed.push_back(entry);
                                break;
                            case Outcome::Absent:
                                result.absent.push_back(entry);
                                break;
                            case Outcome::Skipped:
                                result.skipped_without_toc.push_back(entry);
                                break;
                        }
                    } catch (const std::exception& e) {
                        result.failures.push_back({game.wow_type, retired, e.what()});
                    }
                }
                break;
            }
        }
    }
    return result;
}

std::string format_cleanup_message(const CleanupResult& result) {
    std::vector<std::string> lines = {
        "正在清理已经停用或更名的旧插件。",
        "",
        fmt::format("已检测 {} 个有效游戏路径，删除 {} 个插件目录。", result.checked_paths,
                    result.removed.size()),
    };
    if (!result.invalid_path_types.empty())
        lines.push_back(
            fmt::format("另有 {} 个已设置路径未通过游戏目录校验，未对这些位置执行删除。",
                        result.invalid_path_types.size()));
    lines.push_back("");
    std::string names;
    for (const auto& f : result.failures) {
        if (!names.empty()) names += "、";
        names += f.wow_type + "/" + f.addon;
    }
    lines.push_back("以下插件目录删除失败：" + names);
    lines.push_back("请退出魔兽世界及其他可能占用插件文件的程序后，再次运行本软件。");
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

}  // namespace varnel::addons
