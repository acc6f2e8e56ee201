#pragma once
// Finding running processes by the program file they were started from, and waiting for a
// process to end. Shared by the tray program and the updater. Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace varnel {

// The comparison key of a program path: links and relative parts resolved, made absolute,
// then folded the way Windows compares names (lower case, backslashes).
std::string normalize_executable_path(const std::filesystem::path& path);

// A process id given as decimal text (surrounding spaces allowed); nullopt when it is not
// one.
std::optional<platform::ProcessId> parse_process_id(std::string_view text);

// The running processes whose executable has the key of one of `executables`, in the order
// the system lists them, leaving out `excluded`. A process whose executable cannot be read is
// never reported. Process ids given as text that are not numbers exclude nothing.
std::vector<platform::ProcessEntry> find_matching_processes(
    const std::vector<std::filesystem::path>& executables,
    const std::vector<platform::ProcessId>& excluded = {});
std::vector<platform::ProcessEntry> find_matching_processes(
    const std::filesystem::path& executable, const std::vector<platform::ProcessId>& excluded = {});
std::vector<platform::ProcessEntry> find_matching_processes(
    const std::vector<std::filesystem::path>& executables,
    const std::vector<std::string>& excluded);

// Waits up to `timeout_seconds` for the process to end, never touching it. True when it
// ended in time, did not exist, or `pid` is not a process id; false on time-out or when the
// system refuses the wait.
bool wait_for_process_exit(platform::ProcessId pid, double timeout_seconds);
bool wait_for_process_exit(std::string_view pid, double timeout_seconds);

}  // namespace varnel
