#include "addons/path_frame.h"

#include <fmt/format.h>

#include "addons/legacy_cleanup.h"
#include "app/log.h"
#include "platform/text.h"

namespace varnel::addons {
namespace fs = std::filesystem;

PathFrame::PathFrame(PathView& view, Dialogs& dialogs, PathHooks hooks,
                     settings::SettingsStore& settings, PathTable& pathTbl)
    : view_(view),
      dialogs_(dialogs),
      hooks_(std::move(hooks)),
      settings_(settings),
      pathTbl_(pathTbl) {}

std::string PathFrame::not_set_text(std::string_view wowType) {
    return fmt::format("未设置路径（请选择 {} 文件夹）", addon_dir_name(wowType));
}

std::string PathFrame::stored_path(std::string_view wowType) const {
    return settings_.read([&](const settings::Record& r) -> std::string {
        const std::string key(wowType);
        if (r.contains("path") && r["path"].is_object() && r["path"].contains(key) &&
            r["path"][key].is_string())
            return r["path"][key].get<std::string>();
        return {};
    });
}

void PathFrame::store_path(std::string_view wowType, const std::string& path) {
    settings_.update([&](settings::Record& r) {
        if (!r.contains("path") || !r["path"].is_object()) r["path"] = settings::Record::object();
        r["path"][std::string(wowType)] = path;
    });
}

std::optional<PathRecord> PathFrame::show_row(std::string_view wowType, const std::string& path,
                                              std::optional<std::string_view> show_tooltip) {
    auto record =
        path.empty() ? std::nullopt : check_path_is_wow(platform::path_from_utf8(path), wowType);
    if (record) {
        view_.show_path_row(wowType, path, true, true);
    } else {
        view_.show_path_row(wowType, not_set_text(wowType), false, !path.empty());
        if (show_tooltip && *show_tooltip == wowType) dialogs_.notice("路径错误", NoticeColor::red);
    }
    return record;
}

void PathFrame::update_path(std::string_view wowType, const std::string& path,
                            std::optional<std::string_view> show_tooltip) {
    pathTbl_.set(wowType, show_row(wowType, path, show_tooltip));
}

void PathFrame::update_all_path(std::optional<std::string_view> show_tooltip) {
    auto result = remove_configured_addons(settings_.snapshot());
    if (!result.failures.empty())
        dialogs_.showwarning("插件清理失败", format_cleanup_message(result));

    // The rows are replaced as a whole, so a worker sees the table before or after the refresh.
    PathRows rows;
    for (auto wowType : kFlavours)
        if (auto record = show_row(wowType, stored_path(wowType), show_tooltip))
            rows.emplace_back(std::string(wowType), *record);
    pathTbl_.replace(rows);

    if (hooks_.regenerate_data_addon) {
        try {
            hooks_.regenerate_data_addon(rows);
        } catch (const std::exception& e) {
            log::setup_logging().exception(
                fmt::format("生成 CorvaneDB 数据插件文件失败: {}", e.what()), e);
            dialogs_.notice("CorvaneDB 文件写入失败", NoticeColor::red);
        }
    }
    const bool auto_sync = settings_.read(
        [](const settings::Record& r) { return settings::member_truth(r, "auto_sync", false); });
    if (hooks_.start_sync && auto_sync) hooks_.start_sync();
    if (hooks_.update_all_addon_ver) hooks_.update_all_addon_ver();
}

namespace {

// The installation root that holds the flavour's folder stands for that folder.
fs::path flavour_folder(fs::path folder, std::string_view wowType) {
    std::error_code ec;
    const fs::path exe = platform::path_from_utf8(game_executable_name(wowType));
    const fs::path sub = folder / platform::path_from_utf8(addon_dir_name(wowType));
    if (!fs::is_regular_file(folder / exe, ec) && fs::is_directory(sub, ec)) folder = sub;
    return folder;
}

}  // namespace

void PathFrame::enter_path(std::string_view wowType, std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n");
    auto last = text.find_last_not_of(" \t\r\n");
    const std::string typed(first == std::string_view::npos ? std::string_view()
                                                            : text.substr(first, last - first + 1));
    if (typed.empty()) {
        update_path(wowType, stored_path(wowType));
        return;
    }
    const fs::path folder = flavour_folder(platform::path_from_utf8(typed), wowType);
    const std::string path = platform::path_text(folder);
    if (!check_path_is_wow(folder, wowType)) {
        // A typing slip is not stored: the row keeps what it had.
        log::warning("用户输入的游戏路径无效：{} -> {}", wowType, typed);
        update_path(wowType, stored_path(wowType));
        dialogs_.notice("路径错误", NoticeColor::red);
        return;
    }
    log::info("用户手动输入游戏路径：{} -> {}", wowType, path);
    store_path(wowType, path);
    update_all_path(wowType);
    if (hooks_.check_update_silent) hooks_.check_update_silent();
}

void PathFrame::manual_set_path(std::string_view wowType, std::string_view dir_name) {
    auto chosen = view_.choose_folder(fmt::format("选择 {} 文件夹", dir_name));
    if (!chosen) return;
    const fs::path folder = flavour_folder(*chosen, wowType);
    const std::string path = platform::path_text(folder);
    log::info("用户手动选择游戏路径：{} -> {}", wowType, path);
    store_path(wowType, path);
    update_all_path(wowType);
    // The silent check brings a newly configured flavour its add-ons at once. A folder that
    // failed the test configures nothing, and the check's "正在检查更新…" would wipe the
    // "路径错误" that just told the player so.
    if (hooks_.check_update_silent && pathTbl_.find(wowType)) hooks_.check_update_silent();
}

void PathFrame::clear_path(std::string_view wowType) {
    log::info("用户清除游戏路径：{}", wowType);
    store_path(wowType, "");
    update_all_path();
}

void PathFrame::update_frame() { view_.show_path_panel(); }

}  // namespace varnel::addons
