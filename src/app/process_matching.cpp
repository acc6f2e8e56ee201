#include "app/process_matching.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <set>

#include "platform/files.h"
#include "platform/text.h"

namespace varnel {

namespace fs = std::filesystem;

std::string normalize_executable_path(const fs::path& path) {
    std::string key = platform::fold_case(platform::path_text(platform::real_path(path)));
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

std::optional<platform::ProcessId> parse_process_id(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    unsigned long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > UINT32_MAX)
        return std::nullopt;
    return static_cast<platform::ProcessId>(value);
}

std::vector<platform::ProcessEntry> find_matching_processes(
    const std::vector<fs::path>& executables, const std::vector<platform::ProcessId>& excluded) {
    std::set<std::string> keys;
    for (const auto& exe : executables) keys.insert(normalize_executable_path(exe));
    std::set<platform::ProcessId> skip(excluded.begin(), excluded.end());
    std::vector<platform::ProcessEntry> found;
    for (auto& entry : platform::list_processes()) {
        if (skip.count(entry.pid)) continue;
        if (keys.count(normalize_executable_path(entry.executable)))
            found.push_back(std::move(entry));
    }
    return found;
}

std::vector<platform::ProcessEntry> find_matching_processes(
    const fs::path& executable, const std::vector<platform::ProcessId>& excluded) {
    return find_matching_processes(std::vector<fs::path>{executable}, excluded);
}

std::vector<platform::ProcessEntry> find_matching_processes(
    const std::vector<fs::path>& executables, const std::vector<std::string>& excluded) {
    std::vector<platform::ProcessId> ids;
    for (const auto& text : excluded) {
        if (auto pid = parse_process_id(text)) ids.push_back(*pid);
    }
    return find_matching_processes(executables, ids);
}

bool wait_for_process_exit(platform::ProcessId pid, double timeout_seconds) {
    if (pid == 0) return true;
    if (std::isinf(timeout_seconds) && timeout_seconds > 0)
        return platform::wait_for_exit(pid, std::nullopt) == platform::WaitResult::Exited;
    double ms = std::isfinite(timeout_seconds) ? std::max(0.0, timeout_seconds * 1000.0) : 0.0;
    auto timeout = std::chrono::milliseconds(static_cast<long long>(std::min(ms, 1e15)));
    return platform::wait_for_exit(pid, timeout) == platform::WaitResult::Exited;
}

bool wait_for_process_exit(std::string_view pid, double timeout_seconds) {
    auto id = parse_process_id(pid);
    return !id || wait_for_process_exit(*id, timeout_seconds);
}

}  // namespace varnel
