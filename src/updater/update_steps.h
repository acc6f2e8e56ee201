#pragma once
// The updater program's run: from the parsed command line to the exit code, and the process
// steps around the file switch. Single-threaded.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "updater/command_line.h"
#include "updater/runtime_install.h"
#include "updater/updater_log.h"

namespace varnel::updater {

inline constexpr std::chrono::seconds PARENT_EXIT_TIMEOUT{120};
inline constexpr std::chrono::seconds OTHER_INSTANCE_EXIT_TIMEOUT{10};

struct UpdaterSettings {
    std::chrono::milliseconds parent_exit_timeout = PARENT_EXIT_TIMEOUT;
    std::chrono::milliseconds other_instance_exit_timeout = OTHER_INSTANCE_EXIT_TIMEOUT;
    InstallOptions install;
    // Shows the failure text; the system's message box unless a test replaces it.
    std::function<void(std::string_view message)> show_error;
};

// Returns at once when `pid` cannot be opened (it has ended or access is refused); otherwise
// waits up to `timeout` and throws UpdateError "等待主程序退出超时（PID: {pid}）" when it still
// runs.
void wait_for_process(std::int64_t pid, std::chrono::milliseconds timeout = PARENT_EXIT_TIMEOUT);

// Ends every other running copy of `executable`: terminate, wait half the time, kill what is
// left, wait the other half, search again; throws UpdateError naming the survivors.
void close_other_application_instances(
    UpdaterLog& log, const std::filesystem::path& executable,
    std::chrono::milliseconds timeout = OTHER_INSTANCE_EXIT_TIMEOUT);

// Starts `executable` without arguments from its own folder, not waiting for it.
void restart_application(const std::filesystem::path& executable);

// Asks the system to delete the updater's own executable when the machine next starts; where
// the system offers no such service (Linux), a launch copy in the update area's
// "updater-runtime" folders is removed at once with its folder. The result is ignored.
void schedule_self_delete();

// Logs `message` as an ERROR record and shows it.
void show_error(UpdaterLog* log, std::string_view message, const UpdaterSettings& settings);

// The whole update; returns the exit code (0 installed and restarted, 1 failed).
int run_update(const UpdaterArguments& args, const UpdaterSettings& settings = {});

}  // namespace varnel::updater
