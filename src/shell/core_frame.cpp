#include "shell/core_frame.h"

#include "addons/addon_manager_frame.h"
#include "addons/path_frame.h"
#include "app/log.h"
#include "cloud/cloud_backup_frame.h"
#include "cloud/cloud_sync_hooks.h"
#include "platform/shell_open.h"
#include "selfupdate/version_frame.h"
#include "shell/error_frame.h"
#include "shell/menu_frame.h"
#include "sync/listening.h"
#include "sync/local_backups.h"
#include "sync/sync_backup_frame.h"
#include "sync/varnel_accounts.h"

namespace varnel::shell {

namespace {

std::string account_strip_text(const std::optional<account::UserInfo>& user) {
    auto or_unknown = [](const std::string& s) { return s.empty() ? std::string("未知") : s; };
    return "用户 ID：" + or_unknown(user ? user->id : "") + "   " +
           or_unknown(user ? user->nickname : "");
}

}  // namespace

ShellHooks CoreFrame::shell_hooks() {
    ShellHooks hooks;
    hooks.page_shown = [this](PageKey page) { on_page_shown(page); };
    hooks.settings = &context_.settings;
    hooks.paths = [this] { return *pathTbl_.snapshot(); };
    hooks.program_folder = context_.program_folder;
    // Called on the player's click, once the status line exists.
    hooks.show_overview_notice = [this](const std::string& text) {
        if (status_) status_->show_notice(text, Tone::muted, std::chrono::milliseconds(0));
    };
    hooks.clear_overview_notice = [this](const std::string& text) {
        if (status_) status_->clear_notice_showing(text);
    };
    return hooks;
}

CoreFrame::CoreFrame(CoreContext context, CoreHooks hooks)
    : context_(std::move(context)),
      hooks_(std::move(hooks)),
      shell_(context_.window.build_shell(shell_hooks())) {
    auto& dispatcher = context_.window.dispatcher();
    auto& settings = context_.settings;
    status_ = std::make_unique<StatusLine>(dispatcher, shell_.status_line());
    dialogs_ = std::make_unique<ShellDialogs>(context_.window.dialogs(), *status_);
    listening_ = std::make_unique<sync::Listening>(pathTbl_, settings, sync::FileHandler::Timing{});

    // The controllers, in the order the shell's build operations rely on.
    MenuOptions menu;
    menu.program = context_.program;
    menu.program_folder = context_.program_folder;
    menu.startup_folder = context_.startup_folder;
    menu.first_run_delay = context_.timing.first_run_autostart;
    if (auto user = context_.session.user()) menu.nickname = user->nickname;
    MenuHooks menu_hooks;
    menu_hooks.set_account = [this](std::optional<AccountMenu> m) {
        context_.window.set_account(std::move(m));
    };
    menu_hooks.logout = [this] { logout(); };
    menu_hooks.restart_app = [this] { context_.window.restart_app(); };
    menu_hooks.quit_app = [this] { context_.window.quit_app(); };
    menu_ = std::make_unique<MenuFrame>(shell_, *dialogs_, dispatcher, std::move(menu_hooks),
                                        settings, std::move(menu));

    PathPageInput path_input;
    path_input.choose_folder = [this](std::string_view wowType) {
        path_->manual_set_path(wowType, addons::addon_dir_name(wowType));
    };
    path_input.clear_path = [this](std::string_view wowType) { path_->clear_path(wowType); };
    path_input.enter_path = [this](std::string_view wowType, std::string_view text) {
        path_->enter_path(wowType, text);
    };
    auto& path_view = shell_.build_path(std::move(path_input));
    addons::PathHooks path_hooks;
    path_hooks.regenerate_data_addon = [this](const addons::PathRows&) {
        sync::VarnelAccounts(pathTbl_, context_.settings).UpdateAddon();
    };
    path_hooks.start_sync = [this] {
        if (sync_) sync_->start_monitor(false);
    };
    path_hooks.update_all_addon_ver = [this] {
        if (addons_) addons_->update_all_addon_ver();
    };
    path_hooks.check_update_silent = [this] { polling_check_update(); };
    path_ = std::make_unique<addons::PathFrame>(path_view, *dialogs_, std::move(path_hooks),
                                                settings, pathTbl_);

    AddonPageInput addon_input;
    addon_input.refresh = [this] { addons_->update_all_addon_ver(true); };
    addon_input.reinstall = [this](std::string_view addon) { addons_->reinstall_addon(addon); };
    auto& addon_view = shell_.build_addons(std::move(addon_input));
    addons::AddonHooks addon_hooks;
    addon_hooks.update_check_button = [this] {
        if (version_) version_->update_check_button();
    };
    addon_hooks.restart_app = [this] { context_.window.restart_app(); };
    addon_hooks.show_path_panel = [this] { path_->update_frame(); };
    addons::AddonOptions addon_options;
    addon_options.version = context_.version;
    addon_options.program = context_.program;
    addon_options.download_dir = context_.program_folder / "download";
    addon_options.service = context_.service;
    addon_options.token = [this] { return context_.session.token().value_or(""); };
    addons_ = std::make_unique<addons::AddonManagerFrame>(addon_view, *dialogs_, dispatcher,
                                                          std::move(addon_hooks), pathTbl_,
                                                          update_flags_, std::move(addon_options));

    auto& sync_view = shell_.build_sync(sync_page_input());
    sync::SyncBackupFrame::Options sync_options;
    sync_options.health_check = context_.timing.sync_health_check;
    sync_options.backup_period = context_.timing.backup_period;
    sync_ = std::make_unique<sync::SyncBackupFrame>(sync_view, *dialogs_, dispatcher, pathTbl_,
                                                    settings, *listening_, context_.program_folder,
                                                    sync_options);

    CloudPageInput cloud_input;
    cloud_input.backup_to_cloud = [this] { cloud_->backup_to_cloud(); };
    cloud_input.restore_from_cloud = [this] { cloud_->restore_from_cloud(); };
    auto& cloud_view = shell_.build_cloud(std::move(cloud_input));
    cloud::CloudOptions cloud_options;
    cloud_options.service = context_.service;
    cloud_options.version = context_.version;
    cloud_options.program_folder = context_.program_folder;
    cloud_options.backupDir = sync_->backupDir();
    cloud_options.token = [this] { return context_.session.token(); };
    cloud_ = std::make_unique<cloud::CloudBackupFrame>(cloud_view, *dialogs_, dispatcher,
                                                       cloud::sync_hooks(*sync_, *listening_),
                                                       pathTbl_, std::move(cloud_options));

    VersionPageInput version_input;
    version_input.check_update = [this] { version_->check_update(); };
    auto& version_view = shell_.build_version(std::move(version_input));
    selfupdate::VersionHooks version_hooks;
    version_hooks.restart_app = [this] { return context_.window.restart_app(); };
    version_hooks.update_all_addon_ver = [this] {
        for (std::string_view addon : addons::kManagedAddons) addons_->update_addon_ver(addon);
    };
    version_hooks.show_addon_installing = [this](std::string_view addon) {
        addons_->show_addon_installing(addon);
    };
    version_hooks.set_base_status = [this](std::string_view text) {
        status_->set_base_status(text);
    };
    version_hooks.clear_notice = [this] { status_->clear_notice(); };
    version_hooks.sync_access_state = [this] { shell_.sync_access_state(); };
    selfupdate::VersionOptions version_options;
    version_options.version = context_.version;
    version_options.program = context_.program;
    version_options.program_folder = context_.program_folder;
    version_options.download_dir = context_.program_folder / "download";
    version_options.service = context_.service;
    version_options.token = [this] { return context_.session.token().value_or(""); };
    version_ = std::make_unique<selfupdate::VersionFrame>(
        version_view, *dialogs_, dispatcher, std::move(version_hooks), settings, pathTbl_,
        update_flags_, std::move(version_options));

    shell_.show_account_strip(account_strip_text(context_.session.user()));

    account::UpkeepOptions upkeep_options;
    upkeep_options.period = context_.timing.token_period;
    upkeep_options.jitter_unit = context_.timing.token_jitter_unit;
    upkeep_options.jitter_seconds = context_.token_jitter;
    account::UpkeepCallbacks upkeep_callbacks;
    upkeep_callbacks.enter_error_state = [this] { enter_error_state(); };
    upkeep_callbacks.restart = [this] { return context_.window.restart_app(); };
    upkeep_ = std::make_unique<account::TokenUpkeep>(
        dispatcher, context_.token_store, context_.session, context_.service,
        std::move(upkeep_callbacks), std::move(upkeep_options));

    path_->update_all_path();
    update_all_frame();
    shell_.finish();
    start_all_thread(false);
    if (hooks_.first_addon_pass) {
        hooks_.first_addon_pass();
    } else {
        dispatcher.post(life_.bind([this] { version_->update_all_addon(true); }));
    }
    try {
        settings.update([](settings::Record& r) { r["first"] = false; });
    } catch (const std::exception& e) {
        log::setup_logging().exception("保存设置失败", e);
    }
}

CoreFrame::~CoreFrame() {
    life_.reset();
    stop_all_thread();
}

void CoreFrame::start_all_thread(bool start_monitor) {
    cloud_->activate();
    if (start_monitor) sync_->start_monitor(false);
    sync_->allow_backup_timer();
    std::lock_guard lock(timers_mutex_);
    stopped_ = false;
    const auto round = ++timer_round_;
    backup_timer_.cancel();
    backup_timer_ = UiTimer::arm(context_.window.dispatcher(), context_.timing.backup_first,
                                 life_.bind([this, round] {
                                     {
                                         std::lock_guard lock(timers_mutex_);
                                         if (stopped_ || round != timer_round_) return;
                                     }
                                     sync_->backup_varnel_lua(true);
                                 }));
    update_timer_.cancel();
    update_timer_ = UiTimer::arm(context_.window.dispatcher(), context_.timing.update_period,
                                 life_.bind([this] { polling_check_update(); }));
    upkeep_->start();
}

void CoreFrame::stop_all_thread() { stop_work(true); }

void CoreFrame::stop_work(bool remove_data_addons) {
    if (sync_) {
        if (remove_data_addons) {
            sync_->stop_monitor();
        } else {
            sync_->stop_sync();
        }
    }
    if (cloud_) cloud_->deactivate();
    if (hooks_.close_overview) hooks_.close_overview();
    context_.window.close_overview();
    {
        std::lock_guard lock(timers_mutex_);
        stopped_ = true;
        ++timer_round_;
        backup_timer_.cancel();
        update_timer_.cancel();
    }
    if (sync_) sync_->stop_backup_timer();
    if (upkeep_) upkeep_->stop();
}

bool CoreFrame::timers_stopped() const {
    std::lock_guard lock(timers_mutex_);
    return stopped_;
}

bool CoreFrame::update_timer_pending() const {
    std::lock_guard lock(timers_mutex_);
    return update_timer_.pending();
}

void CoreFrame::update_all_frame() {
    if (path_) path_->update_frame();
    if (cloud_) cloud_->update_frame();
}

void CoreFrame::polling_check_update() {
    std::uint64_t round;
    {
        std::lock_guard lock(timers_mutex_);
        if (stopped_ || poll_running_) return;
        poll_running_ = true;
        update_timer_.cancel();
        round = timer_round_;
    }
    // The next poll is armed when this one is over, so polls never overlap and the period
    // counts from the end of a run; a run that ends after the timers were stopped arms none.
    auto finish = life_.bind([this, round] {
        std::lock_guard lock(timers_mutex_);
        poll_running_ = false;
        if (stopped_ || round != timer_round_) return;
        update_timer_ = UiTimer::arm(context_.window.dispatcher(), context_.timing.update_period,
                                     life_.bind([this] { polling_check_update(); }));
    });
    auto done = [finish, &dispatcher = context_.window.dispatcher()] { dispatcher.post(finish); };
    try {
        if (hooks_.update_poll) {
            hooks_.update_poll(done);
        } else {
            version_->check_update(false, false, done);
        }
    } catch (const std::exception& e) {
        log::setup_logging().exception("检查更新失败", e);
        done();
    }
}

void CoreFrame::create_finish_tooltip(std::string text, Tone tone) {
    context_.window.dispatcher().post(
        life_.bind([this, text = std::move(text), tone] { status_->show_notice(text, tone); }));
}

void CoreFrame::enter_error_state() {
    if (error_) return;
    ErrorHooks hooks;
    hooks.stop_all_thread = [this] { stop_all_thread(); };
    hooks.restart_app = [this] { context_.window.restart_app(); };
    hooks.quit_app = [this] { context_.window.quit_app(); };
    error_ = std::make_unique<ErrorFrame>(shell_, std::move(hooks));
}

void CoreFrame::logout() {
    if (upkeep_->logout_running()) return;
    stop_work(false);
    upkeep_->logout();
}

SyncPageInput CoreFrame::sync_page_input() {
    SyncPageInput in;
    in.start_monitor = [this] { sync_->start_monitor(true); };
    in.stop_monitor = [this] { sync_->stop_monitor(); };
    in.toggle_sync = [this] {
        if (sync_->_sync_enabled || sync_->_sync_requested) {
            sync_->stop_monitor();
        } else {
            sync_->start_monitor(true);
        }
    };
    in.manual_backup = [this] { sync_->manual_backup(); };
    in.open_backup_directory = [this] {
        std::error_code ec;
        std::filesystem::create_directories(sync_->backupDir(), ec);
        if (!ec) open_path(sync_->backupDir(), ec);
        if (ec) log::setup_logging().error("打开备份目录失败: " + ec.message());
    };
    in.indicators = [this] {
        const auto [auto_sync, auto_backup] = context_.settings.read([](const settings::Record& r) {
            return std::pair(settings::member_truth(r, "auto_sync", true),
                             settings::member_truth(r, "auto_backup", true));
        });
        return sync::sync_indicators(sync_->_sync_enabled, sync_->_sync_requested, auto_sync,
                                     auto_backup);
    };
    in.accounts = [this](std::string_view wowType) {
        const std::string flavour(wowType);
        const sync::AccountListSignature shown = sync_->account_list_signature(flavour);
        const sync::EmptyAccountList empty = sync_->empty_account_list(flavour);
        return AccountListContent{shown.wtfPath, shown.names, empty.text, empty.offers_path};
    };
    in.account_ticked = [this](std::string_view wowType, std::string_view account) {
        return sync_->account_ticked(std::string(wowType), std::string(account));
    };
    in.account_toggled = [this](std::string_view wowType, std::string_view account, bool ticked) {
        sync_->on_account_toggled(std::string(wowType), std::string(account), ticked);
    };
    in.set_accounts_selected = [this](std::string_view wowType,
                                      const std::vector<std::string>& accounts, bool ticked) {
        return sync_->set_accounts_selected(std::string(wowType), accounts, ticked);
    };
    in.account_tip = [this](std::string_view wowType, std::string_view account) {
        return sync_->account_tip_text(std::string(wowType), std::string(account));
    };
    in.open_account_folder = [this](std::string_view wowType, std::string_view account) {
        // A folder that is gone by now opens nothing.
        const auto folder = sync_->account_folder(std::string(wowType), std::string(account));
        if (folder.empty()) return;
        std::error_code ec;
        open_path(folder, ec);
        if (ec) log::setup_logging().error("打开账号目录失败: " + ec.message());
    };
    in.set_game_path = [this](std::string_view wowType) {
        shell_.show_page(PageKey::addons);
        path_->manual_set_path(wowType, addons::addon_dir_name(wowType));
    };
    in.backup_folder = context_.program_folder / sync::kBackupFolderName;
    in.restore_backup = [this](const std::string& name) { sync_->_restore_backup(name); };
    in.notices = dialogs_.get();
    return in;
}

void CoreFrame::open_path(const std::filesystem::path& target, std::error_code& ec) {
    if (hooks_.open_path) {
        hooks_.open_path(target, ec);
    } else {
        platform::open_path(target, ec);
    }
}

void CoreFrame::on_page_shown(PageKey page) {
    if (page == PageKey::help && menu_) menu_->refresh_support_contact();
}

}  // namespace varnel::shell
