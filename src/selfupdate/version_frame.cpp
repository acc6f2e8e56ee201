#include "selfupdate/version_frame.h"

#include <memory>
#include <thread>

#include "addons/addons_update_manager.h"
#include "addons/name_text.h"
#include "addons/versions.h"
#include "app/log.h"
#include "platform/text.h"
#include "platform/thread_name.h"
#include "selfupdate/update_manager.h"

namespace varnel::selfupdate {

namespace fs = std::filesystem;

namespace {

// The settings page's switches read these keys by the same rule.
bool setting_on(const settings::SettingsStore& settings, const char* key) {
    return settings.read(
        [key](const settings::Record& r) { return settings::member_truth(r, key, true); });
}

void call(const VersionFrame::Done& done) {
    if (done) done();
}

}  // namespace

bool inside_addon_folder(const fs::path& folder, bool fold_case) {
    for (const auto& part : folder) {
        const std::string name = platform::path_text(part);
        if (name == "AddOns") return true;
        if (fold_case && addons::fold_case(name) == "addons") return true;
    }
    return false;
}

VersionFrame::VersionFrame(VersionView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                           VersionHooks hooks, settings::SettingsStore& settings,
                           const addons::PathTable& pathTbl, addons::UpdateFlags& flags,
                           VersionOptions options)
    : view_(view),
      dialogs_(dialogs),
      dispatcher_(dispatcher),
      hooks_(std::move(hooks)),
      settings_(settings),
      pathTbl_(pathTbl),
      flags_(flags),
      options_(std::move(options)) {
    update_check_button();
    if (inside_addon_folder(options_.program_folder)) view_.show_location_warning(kLocationWarning);
    update_frame();
}

VersionFrame::~VersionFrame() { life_.reset(); }

void VersionFrame::set_flags(bool on) {
    is_updating_ = on;
    flags_.is_updating = on;
}

void VersionFrame::update_check_button() {
    if (flags_.has_update) {
        view_.show_check_button("立即更新", true);
        view_.show_update_available(true);
        if (hooks_.set_base_status) hooks_.set_base_status("");
    } else if (is_updating_) {
        view_.show_check_button("正在检查", false);
        view_.show_update_available(false);
        if (hooks_.clear_notice) hooks_.clear_notice();
        if (hooks_.set_base_status) hooks_.set_base_status("正在检查更新…");
    } else {
        view_.show_check_button("检查更新", true);
        view_.show_update_available(false);
        if (hooks_.set_base_status) hooks_.set_base_status("");
    }
}

void VersionFrame::update_frame() {
    if (hooks_.sync_access_state) hooks_.sync_access_state();
}

void VersionFrame::check_update(bool restart, bool show_tooltip, Done done) {
    if (flags_.has_update) {
        if (restart && hooks_.restart_app) hooks_.restart_app();
        return call(done);
    }
    if (flags_.is_updating) {
        if (show_tooltip) dialogs_.notice("已有一个插件正在下载或安装", NoticeColor::red);
        return call(done);
    }
    if (is_updating_) return call(done);
    set_flags(true);
    update_check_button();

    UpdateContext context;
    context.service = options_.service;
    context.running_executable = options_.program;
    auto manager =
        std::make_shared<UpdateManager>(options_.version, std::move(context), nullptr, true);
    // The request may take up to its 60 s time-out: it never runs on the interface thread.
    auto go_on = life_.bind([this, restart, show_tooltip, done](bool found_new) {
        on_no_update(restart, show_tooltip, found_new, done);
    });
    std::thread([manager, go_on, &dispatcher = dispatcher_]() mutable {
        platform::name_this_thread("SoftwareUpdateCheck");
        manager->check_for_updates();
        const bool found_new = manager->has_new() == true;
        dispatcher.post([go_on, found_new]() mutable { go_on(found_new); });
    }).detach();
}

void VersionFrame::on_no_update(bool restart, bool show_tooltip, bool found_new, Done done) {
    if (found_new) {
        if (restart) {
            // The flags stay set: the process ends with the restart. A restart that cannot start
            // the new instance leaves the newer program to the button ("立即更新"), as the
            // silent check does, instead of a controller that stays busy for good.
            dispatcher_.post_after(options_.restart_delay, life_.bind([this, done] {
                if (!hooks_.restart_app || !hooks_.restart_app()) {
                    flags_.has_update = true;
                    set_flags(false);
                    update_check_button();
                }
                call(done);
            }));
            return;
        }
        flags_.has_update = true;
        set_flags(false);
        update_check_button();
        return call(done);
    }
    update_all_addon(show_tooltip, std::move(done));
}

void VersionFrame::update_all_addon(bool show_tooltip, Done done) {
    if (flags_.has_update) {
        set_flags(false);
        update_check_button();
        log::info("更新器有可用更新，跳过插件下载");
        return call(done);
    }
    if (pathTbl_.snapshot()->empty()) {
        set_flags(false);
        update_check_button();
        log::info("未设置游戏路径");
        if (show_tooltip)
            dialogs_.notice("未设置游戏路径。插件管理 -> 操作 -> 选择目录", NoticeColor::red);
        return call(done);
    }
    set_flags(true);
    update_check_button();

    addons::AddonsUpdateManager::Options o;
    o.pathTbl = &pathTbl_;
    o.download_dir = options_.download_dir;
    o.service = options_.service;
    o.token = options_.token;
    o.max_download_size = options_.max_download_size;
    o.update_addons = {{"Corvane", setting_on(settings_, "auto_corvane")},
                       {"VarnelX", setting_on(settings_, "auto_varnelx")},
                       {"Ostravel", setting_on(settings_, "auto_ostravel")}};

    auto installing = life_.bind([this](const std::vector<std::string>& names) {
        if (hooks_.set_base_status) hooks_.set_base_status("正在下载并安装插件…");
        for (const auto& name : names)
            if (hooks_.show_addon_installing) hooks_.show_addon_installing(name);
    });
    auto failures = life_.bind([this](const addons::FailureList& list) {
        dialogs_.showerror("插件安装失败", addons::format_install_failure_message(list));
    });
    auto finish = life_.bind([this, show_tooltip, done](const std::string& summary, bool failed) {
        if (hooks_.update_all_addon_ver) hooks_.update_all_addon_ver();
        set_flags(false);
        update_check_button();
        if (show_tooltip) dialogs_.notice(summary, failed ? NoticeColor::red : NoticeColor::green);
        call(done);
    });
    std::thread([o = std::move(o), installing, failures, finish, show_tooltip,
                 &dispatcher = dispatcher_]() mutable {
        platform::name_this_thread("AddonUpdate");
        std::string summary = "更新检查出错";
        bool failed = true;
        try {
            o.on_updates_available = [installing, &dispatcher](const std::vector<std::string>& n) {
                dispatcher.post([installing, n]() mutable { installing(n); });
            };
            o.on_update_complete = [&summary](const std::string& text) { summary = text; };
            if (show_tooltip) {
                o.on_install_failures = [failures, &dispatcher](const addons::FailureList& list) {
                    dispatcher.post([failures, list]() mutable { failures(list); });
                };
            }
            addons::AddonsUpdateManager manager(std::move(o));
            manager.run();
            // A check that could not be made is a failure too, though nothing was installed.
            failed = manager.run_failed() || !manager.install_failures().empty();
        } catch (const std::exception& e) {
            log::setup_logging().exception("插件更新失败", e);
        }
        dispatcher.post([finish, summary, failed]() mutable { finish(summary, failed); });
    }).detach();
}

}  // namespace varnel::selfupdate
