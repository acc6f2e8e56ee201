#pragma once
// A child process for tests: started with its own arguments and environment, no shell; killed
// when the object goes away unless it has ended.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace varnel::test {

class ChildProcess {
  public:
    // `env_changes`: variables to set on top of this process's environment; an empty value
    // removes the variable. Output goes to `output_file` when given, else is discarded.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env_changes = {},
                 const std::filesystem::path& output_file = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    long pid() const { return pid_; }
    // The exit code once the process has ended within `timeout` (-1 for a signal), or nothing.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();
    void kill();
    // Asks it to end (SIGTERM, so it can clean up), then kills it after `grace`.
    void terminate(std::chrono::milliseconds grace = std::chrono::seconds(5));

  private:
    long pid_ = -1;
    std::optional<int> exit_code_;
};

// Runs a command line through /bin/sh and returns its standard output (test-only helper for
// tools such as xdotool).
std::string run_command(const std::string& command, int* exit_code = nullptr);

// Polls `condition` every 20 ms until it holds or `timeout` passes.
template <typename F>
bool wait_until(F&& condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        struct timespec ts {
            0, 20'000'000
        };
        nanosleep(&ts, nullptr);
    }
    return condition();
}

}  // namespace varnel::test
