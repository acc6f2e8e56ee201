#pragma once
// Constants of the saved-variables sync and the local backups. Any thread.

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnel::sync {

using Seconds = std::chrono::duration<double>;

// Delay between the last file event and the sync run.
inline constexpr Seconds SYNC_DEBOUNCE_SECONDS{0.75};
// Pause between the two signature reads of a stable read.
inline constexpr Seconds SYNC_STABLE_READ_SECONDS{0.2};
// Wait before attempt 1, 2, 3 and 4 of one sync run.
inline constexpr std::array<Seconds, 4> SYNC_RETRY_DELAYS = {Seconds{0.0}, Seconds{0.25},
                                                             Seconds{0.75}, Seconds{1.5}};
// Period of the repair pass.
inline constexpr std::chrono::milliseconds SYNC_HEALTH_CHECK_MS{30000};

inline constexpr std::string_view CorvaneLuaName = "Corvane.lua";
inline constexpr std::string_view VarnelXLuaName = "VarnelX.lua";
// The saved-variables files that backups copy, in this order.
inline constexpr std::array<std::string_view, 2> TARGET_FILES = {VarnelXLuaName, CorvaneLuaName};

// The generated data add-on's own files.
inline constexpr std::string_view kLoaderName = "CorvaneDB.lua";
inline constexpr std::string_view kTocName = "CorvaneDB.toc";

// Paths and names as UTF-8 text, and back (account names, log lines, settings keys).
inline std::string utf8(const std::filesystem::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}
inline std::filesystem::path path_of(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace varnel::sync
