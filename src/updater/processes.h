#pragma once
// The process services the hand-over needs: finding the running copies of a program, waiting
// for a process, ending one, starting one detached. Any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace varnel::updater::proc {

std::int64_t current_pid();

// Running processes whose executable, links resolved, is one of `executables` (compared the
// way the system compares file names), except `excluded`; in the system's order. Processes
// whose executable cannot be read (ended, zombies, other users) are never reported.
std::vector<std::int64_t> find_matching_processes(
    const std::vector<std::filesystem::path>& executables,
    const std::vector<std::int64_t>& excluded = {});

enum class WaitResult { NotOpened, Ended, TimedOut };
// Waits for process `pid` to end without touching it. NotOpened when it does not exist or
// cannot be opened for waiting; a failed wait throws std::system_error.
WaitResult wait_for_exit(std::int64_t pid, std::chrono::milliseconds timeout);

enum class SignalResult { Sent, NoSuchProcess, AccessDenied };
// Asks the process to end (Windows: TerminateProcess; Linux: SIGTERM).
SignalResult terminate_process(std::int64_t pid);
// Ends it for good (Windows: TerminateProcess; Linux: SIGKILL).
SignalResult kill_process(std::int64_t pid);

struct StartOptions {
    std::filesystem::path working_folder;
    std::vector<std::string> environment;  // "NAME=value"
    bool new_console_free_group = true;    // detached: no console window, own session
};
// Starts `executable` with `arguments`, not waiting for it and inheriting no handles.
// Throws std::system_error with the system's code when the start is refused.
std::int64_t start_detached(const std::filesystem::path& executable,
                            const std::vector<std::string>& arguments, const StartOptions& options);

}  // namespace varnel::updater::proc
