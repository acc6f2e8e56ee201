#pragma once
// The cloud panel's controller: the latest cloud backup, the upload of every account's
// saved-variables files as one archive, and the restore over the live files with a local
// safety snapshot and a rollback. One operation at a time on a worker thread; results return to
// the interface thread and are dropped once a newer generation has begun. Interface thread,
// except the worker (internal) and the sync hooks it calls (documented below).

#include <any>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addons/flavours.h"
#include "app/dialogs.h"
#include "app/dispatcher.h"
#include "app/life_token.h"
#include "app/service_config.h"
#include "cloud/cloud_backup_view.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_error.h"
#include "cloud/snapshots.h"

namespace varnel::cloud {

// What the restore needs from the sync controller. The flags and the two watcher calls run on
// the worker; arm_repair and refresh_backup_list are posted to the interface thread.
struct CloudSyncHooks {
    std::function<bool()> sync_enabled;
    std::function<void(bool)> set_sync_enabled;
    std::function<bool()> sync_requested;
    std::function<void()> stop_listen_all;
    std::function<void()> listen_all;
    std::function<void()> arm_repair;
    std::function<void()> refresh_backup_list;  // null without the backup page's host
    // The turn over the saved-variables files that local backups and restores take; the
    // restore holds it from its safety snapshot until the watchers run again. Worker.
    std::function<std::unique_lock<std::mutex>()> files_turn;
};

struct CloudOptions {
    bool enabled = CLOUD_BACKUP_ENABLED;
    service::ServiceConfig service;
    std::string version;                   // the program's version text
    std::filesystem::path program_folder;  // temporary work folders go here
    std::filesystem::path backupDir;
    int maxBackup = 30;
    std::function<std::optional<std::string>()> token;  // the signed-in user's token
};

struct RestoreResult {
    int written = 0;
    bool sync_restart_failed = false;
};

class CloudBackupFrame {
  public:
    CloudBackupFrame(CloudBackupView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                     CloudSyncHooks sync, const addons::PathTable& paths, CloudOptions options);
    // Waits for a running worker.
    ~CloudBackupFrame();
    CloudBackupFrame(const CloudBackupFrame&) = delete;
    CloudBackupFrame& operator=(const CloudBackupFrame&) = delete;

    void update_frame();
    void activate();
    void deactivate();
    void refresh_latest();
    void backup_to_cloud();
    void restore_from_cloud();

    static std::string _format_size(std::uint64_t bytes);
    std::string _latest_text() const;
    // (flavour, account, file) of every saved-variables file of every installation.
    std::vector<SnapshotSource> _snapshot_sources() const;

    bool busy() const;
    bool active() const;
    std::optional<LatestBackup> latest() const;

  private:
    using Worker = std::function<std::any(std::uint64_t generation)>;
    using OnSuccess = std::function<void(std::any)>;
    bool _start_operation(Worker worker, OnSuccess on_success, std::string status,
                          bool show_error = true);
    void _finish_operation(std::uint64_t number, std::any result, std::exception_ptr error,
                           const OnSuccess& on_success, bool show_error);
    void _update_buttons();
    void post_status(std::uint64_t generation, std::string text);
    void store_latest(std::optional<LatestBackup> record);
    CloudBackupClient make_client() const;
    std::any upload_worker(std::uint64_t generation);
    std::any restore_worker(std::uint64_t generation, LatestBackup record);
    std::filesystem::path make_work_folder(std::string_view prefix) const;

    CloudBackupView& view_;
    Dialogs& dialogs_;
    Dispatcher& dispatcher_;
    CloudSyncHooks sync_;
    const addons::PathTable& paths_;
    CloudOptions options_;

    mutable std::mutex _operation_lock;
    bool _active;
    bool _busy = false;
    std::uint64_t _generation = 0;
    bool _latest_loaded = false;
    std::optional<LatestBackup> _latest;

    struct Workers;  // running worker threads, waited for on destruction
    std::shared_ptr<Workers> workers_;
    LifeToken life_;  // last: late results are dropped once the destructor begins
};

}  // namespace varnel::cloud
