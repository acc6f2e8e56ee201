#pragma once
// The program update manager: asks the maker's web service for the newest program version,
// downloads and unpacks a newer one and hands it to the updater program, which replaces the
// installation once this process has quit. The progress view is kept as a model here; the
// card in src/ui draws it.
//
// Threads: construct it on the interface thread. check_for_updates runs on whichever thread
// calls it (a worker at start-up); download_and_install runs on its own worker; the view
// methods may be called from any thread; poll_view and view() belong to the interface thread.
// Workers keep the manager's state alive, so the object may be dropped while one runs.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/dispatcher.h"
#include "app/service_config.h"
#include "selfupdate/update_view.h"
#include "selfupdate/update_view_model.h"

namespace varnel::selfupdate {

inline constexpr const char* kProgramListPath = "/addons/cms/api.archives/index?channel=24";
inline constexpr std::chrono::milliseconds kViewPollInterval{100};

struct UpdateInfo {
    std::string package_url;  // as the service gave it
    std::string version;
    std::string package_hash;  // "sha256:<hex>" when the service names a digest, else empty
};

// What the manager needs from the running program.
struct UpdateContext {
    service::ServiceConfig service;
    std::filesystem::path running_executable;  // links resolved; its folder is the installation
    // The per-user area lies in <this>/VarnelUpdater; empty: the system's local data folder.
    std::filesystem::path local_app_data;
    std::filesystem::path temp_folder;  // where download areas go; empty: the system's
    // The owner window's thread; without one the manager has no view and ignores view changes.
    Dispatcher* ui = nullptr;
    // Asks the application to quit (posted to the interface thread by the application).
    std::function<void()> quit_app;
    std::chrono::milliseconds quit_delay{1000};
    // The progress card, told on the interface thread after each change; may be null.
    UpdateView* view = nullptr;
};

class UpdateManager {
  public:
    UpdateManager(std::string current_version, UpdateContext context,
                  std::function<void()> on_no_update, bool only_check);
    ~UpdateManager();
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // True when any manager's check succeeded within the last `max_age_seconds` seconds of
    // monotonic time (0 to the limit inclusive); false when none ever succeeded.
    static bool has_recent_successful_check(double max_age_seconds = 60);
    static bool has_recent_successful_check(double max_age_seconds,
                                            std::chrono::steady_clock::time_point now);

    void check_for_updates();
    void download_and_install();
    void install_update(const std::filesystem::path& extracted_path);
    // `VarnelUpdater` in the extraction folder, else `VarnelVIP`; throws HandoverError.
    static std::filesystem::path find_extracted_application(
        const std::filesystem::path& extracted_path);

    // After a failed download, unpack or hand-over (the view shows `failed`): a new attempt
    // on a new worker, or the way on without the update (the view hides and the continuation
    // runs, so the player signs in with this version). Interface thread; each does nothing
    // unless the last attempt failed.
    void retry_download();
    void continue_without_update();
    bool failed() const;

    void show_update_ui();
    void hide_update_ui();
    void update_progress(int percent, std::optional<double> speed_kib);
    void _update_status(const std::string& text);

    // Interface thread: renders what workers left in the pending map; true when anything
    // changed. Scheduled every 100 ms from construction while the manager has a view.
    bool poll_view();
    const UpdateViewModel& view() const;

    std::optional<UpdateInfo> update_info() const;
    std::optional<bool> has_new() const;  // set once a check found a newer version
    bool check_succeeded() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace varnel::selfupdate
