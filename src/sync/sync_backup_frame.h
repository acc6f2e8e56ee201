#pragma once
// The controller behind the sync and backup pages: starting, stopping and healing the sync,
// the account choice, and the local backups with their restore. Interface thread, except
// where an operation says otherwise: automatic backups after the first run on the backup
// timer's thread, and the cloud restore's worker, which reads and writes the two flags.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "addons/flavours.h"
#include "app/delayed_call.h"
#include "app/dialogs.h"
#include "app/dispatcher.h"
#include "app/life_token.h"
#include "app/settings.h"
#include "app/timers.h"
#include "sync/listening.h"
#include "sync/local_backups.h"
#include "sync/sync_backup_view.h"

namespace varnel::sync {

// What an account list shows: rebuilt only when this changes.
struct AccountListSignature {
    std::string flavour;
    std::string wtfPath;  // empty when the flavour has no valid path
    std::vector<std::string> names;
    friend bool operator==(const AccountListSignature&, const AccountListSignature&) = default;
};

// What an empty account list shows instead: the line, and whether the button "设置游戏路径"
// follows it.
struct EmptyAccountList {
    std::string text;
    bool offers_path = false;
    friend bool operator==(const EmptyAccountList&, const EmptyAccountList&) = default;
};

// The flavour the sync page shows first.
inline constexpr std::string_view kFirstSyncFlavour = "titan";

class SyncBackupFrame {
  public:
    struct Options {
        std::chrono::milliseconds health_check = SYNC_HEALTH_CHECK_MS;
        std::chrono::milliseconds backup_period = std::chrono::seconds(backupTime);
    };

    SyncBackupFrame(SyncBackupView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                    const addons::PathTable& paths, settings::SettingsStore& settings,
                    Listening& listening, std::filesystem::path program_folder);
    SyncBackupFrame(SyncBackupView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                    const addons::PathTable& paths, settings::SettingsStore& settings,
                    Listening& listening, std::filesystem::path program_folder, Options options);
    // Cancels both timers and waits for an automatic backup in progress.
    ~SyncBackupFrame();
    SyncBackupFrame(const SyncBackupFrame&) = delete;
    SyncBackupFrame& operator=(const SyncBackupFrame&) = delete;

    // --- Sync ---
    void start_monitor(bool is_click = true);
    // Stops sync and deletes the data add-on folder of every configured flavour.
    void stop_monitor();
    // Stops sync and leaves the data add-on folders in place (the logout: the game keeps every
    // account's characters until the next sign-in writes them afresh).
    void stop_sync();
    void _schedule_sync_health_check();
    void _cancel_sync_health_check();
    void _run_sync_health_check();
    bool sync_health_check_armed() const;

    // "同步已开启", "正在开启同步…" or "同步未开启".
    std::string sync_state_text() const;

    // Accounts of a flavour: folders of wtfPath holding SavedVariables, sorted by code.
    std::vector<std::string> find_all_accounts(const std::string& wowType) const;
    AccountListSignature account_list_signature(const std::string& wowType) const;
    EmptyAccountList empty_account_list(const std::string& wowType) const;
    // Whether the flavour's selection holds a true value for the account.
    bool account_ticked(const std::string& wowType, const std::string& account) const;
    // The tick box changed: store the selection, watch or stop, rewrite the TOC.
    void on_account_toggled(const std::string& wowType, const std::string& account, bool ticked);
    // "全选" / "全不选": ticks or unticks every listed account whose state differs, with one
    // settings save and one TOC rewrite. Returns the accounts it changed, in list order.
    std::vector<std::string> set_accounts_selected(const std::string& wowType,
                                                   const std::vector<std::string>& accounts,
                                                   bool ticked);
    // The account tip: each realm folder with "：", then its character folders indented.
    std::string account_tip_text(const std::string& wowType, const std::string& account) const;
    // <wtfPath>/<account> when it is a folder (the "打开目录" button), else empty.
    std::filesystem::path account_folder(const std::string& wowType,
                                         const std::string& account) const;

    // --- Local backups ---
    // One run (skipped when automatic and auto_backup is off), then re-arms the timer. Any
    // thread. Returns what could not be backed up (each also logged); empty when everything
    // was copied or the run was skipped.
    std::vector<std::string> backup_varnel_lua(bool is_auto = true);
    void manual_backup();
    void _restore_backup(const std::string& name);
    void refresh_backup_list();
    // Arms the first automatic run (the core controller calls it 750 ms after its start).
    void arm_backup_timer(std::chrono::milliseconds delay);
    void cancel_backup_timer();
    // Stops the automatic backups for good: the armed run is cancelled and a run in progress
    // does not re-arm, until allow_backup_timer.
    void stop_backup_timer();
    void allow_backup_timer();
    bool backup_timer_pending() const;
    const std::filesystem::path& backupDir() const { return backupDir_; }
    // The turn over the saved-variables files: backup runs and restores, local or from the
    // cloud, take it while they read or write them. Any thread.
    std::unique_lock<std::mutex> files_turn() { return std::unique_lock(files_mutex_); }

    std::atomic<bool> _sync_requested{false};
    std::atomic<bool> _sync_enabled{false};

  private:
    void pause_sync();
    void apply_account_choice(const std::string& wowType, const std::vector<std::string>& changed,
                              bool ticked);

    SyncBackupView& view_;
    Dialogs& dialogs_;
    Dispatcher& dispatcher_;
    const addons::PathTable& paths_;
    settings::SettingsStore& settings_;
    Listening& listening_;
    const Options options_;
    const std::filesystem::path backupDir_;

    mutable std::mutex health_mutex_;  // guards _sync_health_after_id
    UiTimer _sync_health_after_id;

    mutable std::mutex timer_mutex_;  // guards backup_timer
    std::shared_ptr<DelayedCall> backup_timer;
    bool backup_timer_stopped_ = false;
    std::shared_ptr<RunTracker> backup_runs_ = std::make_shared<RunTracker>();
    // Cleared first by the destructor: the backup timer's thread tests it before a run.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    // Backup runs and restores take turns over the saved-variables files.
    std::mutex files_mutex_;
    LifeToken life_;  // last: posted results are dropped once the destructor begins
};

}  // namespace varnel::sync
