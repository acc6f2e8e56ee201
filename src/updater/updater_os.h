#pragma once
// What the updater program needs from the system beyond the shared OS layer: its own path,
// the error message box, and the mapping of "file in use" errors. Single-threaded.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::updater {

inline constexpr std::string_view kErrorTitle = "VarnelUpdater 更新失败";

// The command-line arguments after the program name, as UTF-8.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// The running updater's own executable, links resolved.
std::filesystem::path own_executable();

// Shows `message` to the user and returns once it was acknowledged. Windows: a system message
// box without owner, stop icon and OK button. Linux: a zenity error dialog when a graphical
// session (DISPLAY or WAYLAND_DISPLAY) and zenity on PATH are present, else the text on
// standard error. True when a dialog was shown.
bool show_error_dialog(std::string_view message);

}  // namespace varnel::updater
