#include "addons/addon_manager_frame.h"

#include <fstream>
#include <memory>
#include <thread>

#include "addons/addons_update_manager.h"
#include "addons/name_text.h"
#include "app/log.h"
#include "platform/text.h"
#include "platform/thread_name.h"
#include "selfupdate/update_manager.h"

namespace varnel::addons {

namespace fs = std::filesystem;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<std::string> read_toc_version(const fs::path& toc, std::string* problem) {
    auto fail = [problem](std::string why) -> std::optional<std::string> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    std::ifstream in(toc, std::ios::binary);
    if (!in) return fail("无法读取");
    std::string text(kMaxTocRead, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return fail("无法读取");
    // A file cut at the read limit may end inside a character: only what precedes it counts.
    std::string_view checked = text;
    if (text.size() == kMaxTocRead) {
        std::size_t end = checked.size();
        for (int back = 0;
             back < 3 && end > 0 && (static_cast<unsigned char>(checked[end - 1]) & 0xC0) == 0x80;
             ++back)
            --end;
        if (end > 0 && static_cast<unsigned char>(checked[end - 1]) >= 0xC0) --end;
        checked = checked.substr(0, end);
    }
    if (!valid_utf8(checked)) return fail("不是有效的 UTF-8 文本");
    constexpr std::string_view marker = "## Version:";
    const auto at = checked.find(marker);
    if (at == std::string_view::npos) return fail("没有版本行");
    std::size_t i = at + marker.size();
    // As the update check reads it: the blanks after the marker may run over line ends.
    while (i < checked.size() && (is_blank(checked[i]) || checked[i] == '\r' || checked[i] == '\n'))
        ++i;
    std::size_t end = checked.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = checked.size();
    std::string_view version = checked.substr(i, end - i);
    while (!version.empty() && is_blank(version.back())) version.remove_suffix(1);
    if (version.empty()) return fail("版本行为空");
    if (version.size() > kMaxVersionText) return fail("版本行过长");
    return std::string(version);
}

AddonManagerFrame::AddonManagerFrame(AddonView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                                     AddonHooks hooks, const PathTable& pathTbl, UpdateFlags& flags,
                                     AddonOptions options)
    : view_(view),
      dialogs_(dialogs),
      dispatcher_(dispatcher),
      hooks_(std::move(hooks)),
      pathTbl_(pathTbl),
      flags_(flags),
      options_(std::move(options)) {
    for (std::string_view addon : kManagedAddons) {
        found_[std::string(addon)];
        const bool open = options_.allowed.count(addon) > 0;
        set_button(addon, open ? kReinstallText : kReinstallClosedText, open);
        update_addon_ver(addon);
    }
    update_frame();
}

AddonManagerFrame::~AddonManagerFrame() { life_.reset(); }

const std::map<std::string, std::optional<std::string>>& AddonManagerFrame::versions(
    std::string_view addon) const {
    static const std::map<std::string, std::optional<std::string>> none;
    auto it = found_.find(addon);
    return it == found_.end() ? none : it->second;
}

void AddonManagerFrame::update_all_addon_ver(bool) {
    if (refresh_lock_) {
        // Asked again while the lock holds (a path changed right after another refresh): the
        // refresh runs once when the lock is released, so the cells never stay behind the paths.
        refresh_pending_ = true;
        return;
    }
    refresh_lock_ = true;
    log::info("开始刷新本地插件版本号");
    try {
        for (std::string_view addon : kManagedAddons) update_addon_ver(addon);
    } catch (const std::exception& e) {
        log::setup_logging().exception("刷新本地插件版本号失败", e);
    }
    dispatcher_.post_after(options_.lock_release, life_.bind([this] {
        refresh_lock_ = false;
        if (!refresh_pending_) return;
        refresh_pending_ = false;
        update_all_addon_ver(false);
    }));
    log::info("本地插件版本号刷新完成");
}

void AddonManagerFrame::update_addon_ver(std::string_view addon) {
    auto& found = found_[std::string(addon)];
    found.clear();
    const auto rows = pathTbl_.snapshot();
    for (const auto& [wowType, record] : *rows) {
        const fs::path folder = record.addonPath / platform::path_from_utf8(addon);
        const fs::path toc = folder / platform::path_from_utf8(std::string(addon) + ".toc");
        std::error_code ec;
        if (!fs::is_directory(record.addonPath, ec) || !fs::exists(toc, ec)) continue;
        std::string problem;
        auto version = read_toc_version(toc, &problem);
        if (!version) log::warning("插件版本无法读取: {} ({})", platform::path_text(toc), problem);
        found[wowType] = std::move(version);
    }
    for (std::string_view wowType : kFlavours) {
        const std::string key(wowType);
        if (is_error_addon(wowType, addon)) {
            view_.show_version_cell(addon, wowType, "不支持", CellTone::muted);
        } else if (auto it = found.find(key); it != found.end() && it->second) {
            view_.show_version_cell(addon, wowType, "●  " + *it->second, CellTone::success);
        } else if (pathTbl_.find(wowType)) {
            // A .toc without a usable version line counts as not installed: the next update
            // pass reads it as 0.0.0 and installs the add-on again.
            view_.show_version_cell(addon, wowType, "未安装", CellTone::error);
        } else {
            view_.show_version_cell(addon, wowType, "未配置", CellTone::muted);
        }
    }
}

void AddonManagerFrame::show_addon_installing(std::string_view addon) {
    for (std::string_view wowType : kFlavours) {
        if (is_error_addon(wowType, addon) || !pathTbl_.find(wowType)) continue;
        view_.show_version_cell(addon, wowType, "正在安装", CellTone::warning);
    }
}

void AddonManagerFrame::update_frame() {
    if (hooks_.show_path_panel) hooks_.show_path_panel();
}

void AddonManagerFrame::set_button(std::string_view addon, const std::string& text, bool enabled) {
    view_.show_reinstall_button(addon, text, enabled);
}

void AddonManagerFrame::reinstall_addon(std::string_view addon_name) {
    const std::string addon(addon_name);
    if (!options_.allowed.count(addon)) {
        log::warning("已拒绝重新安装非白名单插件: {}", addon);
        dialogs_.notice(addon + "插件更新功能已关闭", NoticeColor::red);
        return;
    }
    if (flags_.has_update) {
        if (dialogs_.askyesno("提示", "软件有新版本，需要更新后才能更新插件。是否现在更新软件？")) {
            if (hooks_.restart_app) hooks_.restart_app();
        }
        return;
    }
    if (flags_.is_updating) {
        dialogs_.notice("已有一个插件正在下载或安装", NoticeColor::red);
        return;
    }
    if (!selfupdate::UpdateManager::has_recent_successful_check(60)) {
        pre_reinstall_check(addon);
        return;
    }
    if (pathTbl_.snapshot()->empty()) {
        dialogs_.notice("未设置游戏路径", NoticeColor::red);
        return;
    }
    start_reinstall(addon);
}

void AddonManagerFrame::pre_reinstall_check(const std::string& addon) {
    flags_.is_updating = true;
    set_button(addon, "正在检查", false);
    selfupdate::UpdateContext context;
    context.service = options_.service;
    context.running_executable = options_.program;
    auto finish = life_.bind([this, addon](bool succeeded, bool found_new) {
        flags_.is_updating = false;
        set_button(addon, kReinstallText, true);
        if (!succeeded) {
            dialogs_.showerror("检查更新失败", "无法确认软件是否为最新版本，请稍后重试。");
            return;
        }
        if (found_new) {
            flags_.has_update = true;
            if (hooks_.update_check_button) hooks_.update_check_button();
        }
        reinstall_addon(addon);
    });
    auto manager = std::make_shared<selfupdate::UpdateManager>(options_.version, std::move(context),
                                                               nullptr, true);
    std::thread([manager, finish, &dispatcher = dispatcher_]() mutable {
        platform::name_this_thread("ReinstallSoftwareUpdateCheck");
        manager->check_for_updates();
        const bool succeeded = manager->check_succeeded();
        const bool found_new = manager->has_new() == true;
        dispatcher.post([finish, succeeded, found_new]() mutable { finish(succeeded, found_new); });
    }).detach();
}

void AddonManagerFrame::start_reinstall(const std::string& addon) {
    flags_.is_updating = true;
    set_button(addon, "正在安装", false);
    show_addon_installing(addon);

    AddonsUpdateManager::Options o;
    o.pathTbl = &pathTbl_;
    o.download_dir = options_.download_dir;
    o.service = options_.service;
    o.token = options_.token;
    o.delete_local = true;
    o.force_update = true;
    o.max_download_size = options_.max_download_size;
    o.allowed_addons = options_.allowed;
    for (std::string_view name : kManagedAddons) o.update_addons.emplace_back(name, name == addon);

    auto failures = life_.bind([this](const FailureList& list) {
        dialogs_.showerror("插件安装失败", format_install_failure_message(list));
    });
    auto finish = life_.bind([this, addon](const std::string& summary, bool failed) {
        flags_.is_updating = false;
        set_button(addon, kReinstallText, true);
        update_addon_ver(addon);
        dialogs_.notice(summary, failed ? NoticeColor::red : NoticeColor::green);
    });
    std::thread([o = std::move(o), failures, finish, &dispatcher = dispatcher_]() mutable {
        platform::name_this_thread("ReinstallAddon");
        std::string summary = "更新检查出错";
        bool failed = true;
        try {
            o.on_update_complete = [&summary](const std::string& text) { summary = text; };
            o.on_install_failures = [failures, &dispatcher](const FailureList& list) {
                dispatcher.post([failures, list]() mutable { failures(list); });
            };
            AddonsUpdateManager manager(std::move(o));
            manager.run();
            // A check that could not be made is a failure too, though nothing was installed.
            failed = manager.run_failed() || !manager.install_failures().empty();
        } catch (const std::exception& e) {
            log::setup_logging().exception("重新安装插件失败", e);
        }
        dispatcher.post([finish, summary, failed]() mutable { finish(summary, failed); });
    }).detach();
}

}  // namespace varnel::addons
