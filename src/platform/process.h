#pragma once
// Processes: executable names, the running processes with their executables, starting a
// detached program, waiting for a process to end, terminating and killing. Any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace varnel::platform {

using ProcessId = std::uint32_t;

ProcessId current_process_id();

// The file name of a program: "updater" gives "updater.exe" on Windows and "updater"
// elsewhere. The one place that knows the suffix.
std::string executable_file_name(std::string_view program);
// The suffix itself: ".exe" on Windows, "" elsewhere.
std::string_view executable_suffix();

struct ProcessEntry {
    ProcessId pid = 0;
    std::filesystem::path executable;  // as the system reports it
};

// The running processes whose executable path can be read, in the system's order. Processes
// that end meanwhile, zombies, system processes and those the caller may not inspect are left
// out.
std::vector<ProcessEntry> list_processes();

// A process environment: names and values as UTF-8. Names compare as the system does
// (without regard to case on Windows).
class Environment {
  public:
    static Environment current();

    std::optional<std::string> get(std::string_view name) const;
    void set(std::string_view name, std::string_view value);
    void erase(std::string_view name);
    const std::vector<std::pair<std::string, std::string>>& variables() const { return vars_; }

  private:
    std::vector<std::pair<std::string, std::string>> vars_;
};

// Removes a variable from this process's own environment, so later children lack it.
void unset_environment_variable(std::string_view name);

struct LaunchRequest {
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // UTF-8, passed as they are (no shell)
    Environment environment = Environment::current();
    std::filesystem::path working_folder;  // empty: the caller's
};

// Starts the program detached from the caller: no console window, no inherited handles,
// standard streams on the null device, not a child the caller must reap. Returns its id.
ProcessId start_detached(const LaunchRequest& request, std::error_code& ec);

enum class WaitResult {
    Exited,        // ended within the time, or did not exist
    TimedOut,      // still running
    AccessDenied,  // the system refused to let us wait on it
    Failed,        // the wait itself failed
};
// Waits for the process to end without touching it; no timeout waits for as long as it takes.
WaitResult wait_for_exit(ProcessId pid, std::optional<std::chrono::milliseconds> timeout);

// Asks the process to end (SIGTERM; on Windows TerminateProcess, which has no gentler form).
void terminate_process(ProcessId pid, std::error_code& ec);
// Ends the process at once.
void kill_process(ProcessId pid, std::error_code& ec);

}  // namespace varnel::platform
