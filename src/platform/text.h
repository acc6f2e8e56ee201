#pragma once
// Text at the OS boundary: paths and system error texts as UTF-8, and the case folding used to
// compare file names the way Windows does. Any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace varnel::platform {

// The path as UTF-8 text (log messages, JSON).
inline std::string path_text(const std::filesystem::path& path) {
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// A path from UTF-8 text.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The system's description of an error, as UTF-8.
std::string error_text(const std::error_code& ec);
// The same, led on Windows by the system's code ("[WinError 32] ..."), so that a text shown to
// the user can be recognised in any display language. Linux: error_text.
std::string error_text_with_code(const std::error_code& ec);

// Lower-cases UTF-8 text with the system's Unicode case mapping (invalid bytes kept as is).
std::string fold_case(std::string_view utf8);

}  // namespace varnel::platform
