#pragma once
// The core controller of the signed-in program: it builds the main window shell and the page
// controllers in their fixed order (menus, paths, add-ons, sync and backups, cloud, version),
// runs the full path refresh, arms the backup, update-poll and token timers, runs the first
// add-on pass, and stops every thread and timer for the error state, logout, restart and quit.
// A run still going when the timers are stopped never re-arms.
//
// Thread: interface thread, except where a member says otherwise. Created once after sign-in;
// it lives until the process ends (logout restarts the program).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "account/session.h"
#include "account/token_manager.h"
#include "account/token_upkeep.h"
#include "addons/flavours.h"
#include "addons/update_flags.h"
#include "app/life_token.h"
#include "app/service_config.h"
#include "app/settings.h"
#include "app/timers.h"
#include "shell/shell_builder.h"
#include "shell/shell_dialogs.h"
#include "shell/status_line.h"
#include "shell/timing.h"
#include "shell/window_host.h"

namespace varnel::addons {
class PathFrame;
class AddonManagerFrame;
}  // namespace varnel::addons
namespace varnel::selfupdate {
class VersionFrame;
}
namespace varnel::sync {
class Listening;
class SyncBackupFrame;
}  // namespace varnel::sync
namespace varnel::cloud {
class CloudBackupFrame;
}

namespace varnel::shell {

class MenuFrame;
class ErrorFrame;

// What the core controller is made with; every reference outlives it.
struct CoreContext {
    WindowHost& window;
    settings::SettingsStore& settings;
    account::AccountSession& session;  // the one guarded place of the token and the profile
    account::TokenManager& token_store;
    service::ServiceConfig service;
    std::string version;
    std::filesystem::path program;         // the running executable
    std::filesystem::path program_folder;  // config.json, logs, download, Varnel_Backups
    std::filesystem::path startup_folder;  // the auto-start entry's folder
    ProgramTiming timing;
    std::function<int()> token_jitter;  // 1 to 60; empty: random
};

// The work of controllers that come with other pages, and the program's own actions. Empty
// hooks are skipped.
struct CoreHooks {
    // One update poll (program check, then an add-on pass without notices when the program is
    // current). Interface thread; `done` may be called from any thread once the run is over.
    // Empty: the version controller's silent check.
    std::function<void(std::function<void()> done)> update_poll;
    // The first add-on update pass, with notices (after the timers are armed). Empty: the
    // version controller's pass.
    std::function<void()> first_addon_pass;
    // Closes the character overview window when it is open.
    std::function<void()> close_overview;
    // Opens a folder in the file browser (account folders, the backup folder). Empty:
    // platform::open_path.
    std::function<void(const std::filesystem::path&, std::error_code&)> open_path;
};

class CoreFrame {
  public:
    // Builds and starts everything; throws what building the window throws (the caller logs
    // it, shows it and discards the half-built shell).
    CoreFrame(CoreContext context, CoreHooks hooks = {});
    ~CoreFrame();
    CoreFrame(const CoreFrame&) = delete;
    CoreFrame& operator=(const CoreFrame&) = delete;

    void start_all_thread(bool start_monitor);
    void stop_all_thread();
    void update_all_frame();
    void polling_check_update();
    // The footer notice; any thread while the controller lives (posted to the interface
    // thread).
    void create_finish_tooltip(std::string text, Tone tone = Tone::success);
    // Enters the error state (once): everything stops, the panel covers the window.
    void enter_error_state();
    // The account menu's "登出": the work stops (the data add-on folders stay), the service is
    // told on a worker, then the stored token is forgotten and the program restarts into the
    // login view, also when the service is down. Presses while it runs are ignored.
    void logout();

    ShellBuilder& shell() { return shell_; }
    StatusLine& status_line() { return *status_; }
    Dialogs& dialogs() { return *dialogs_; }
    addons::PathTable& path_table() { return pathTbl_; }
    MenuFrame& menu() { return *menu_; }
    addons::PathFrame& path() { return *path_; }
    addons::AddonManagerFrame& addons() { return *addons_; }
    selfupdate::VersionFrame& version() { return *version_; }
    addons::UpdateFlags& update_flags() { return update_flags_; }
    sync::SyncBackupFrame* sync() { return sync_.get(); }
    sync::Listening& listening() { return *listening_; }
    cloud::CloudBackupFrame& cloud() { return *cloud_; }
    account::TokenUpkeep& upkeep() { return *upkeep_; }
    bool timers_stopped() const;
    bool update_timer_pending() const;
    bool in_error_state() const { return error_ != nullptr; }

  private:
    // Everything of stop_all_thread; the logout keeps the data add-on folders.
    void stop_work(bool remove_data_addons);
    ShellHooks shell_hooks();
    void arm_update_timer();
    void on_page_shown(PageKey page);
    SyncPageInput sync_page_input();
    void open_path(const std::filesystem::path& target, std::error_code& ec);

    CoreContext context_;
    CoreHooks hooks_;
    ShellBuilder& shell_;
    std::unique_ptr<StatusLine> status_;
    std::unique_ptr<ShellDialogs> dialogs_;
    addons::PathTable pathTbl_;
    std::unique_ptr<sync::Listening> listening_;
    std::unique_ptr<MenuFrame> menu_;
    addons::UpdateFlags update_flags_;
    std::unique_ptr<addons::PathFrame> path_;
    std::unique_ptr<addons::AddonManagerFrame> addons_;
    std::unique_ptr<sync::SyncBackupFrame> sync_;
    std::unique_ptr<cloud::CloudBackupFrame> cloud_;
    std::unique_ptr<selfupdate::VersionFrame> version_;
    std::unique_ptr<account::TokenUpkeep> upkeep_;
    std::unique_ptr<ErrorFrame> error_;

    mutable std::mutex timers_mutex_;  // the update and first-backup timers and `stopped_`
    UiTimer update_timer_;
    UiTimer backup_timer_;
    bool stopped_ = true;
    bool poll_running_ = false;
    std::uint64_t timer_round_ = 0;  // a run re-arms only within the round that started it
    LifeToken life_;                 // last: late posts are dropped once the destructor begins
};

}  // namespace varnel::shell
