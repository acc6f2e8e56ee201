#pragma once
// Opening a folder, a file or a web address in the application that the desktop associates
// with it. The target is handed over as one argument, never through a shell command line, so
// blanks and other characters in it mean nothing special. Windows: the shell's "open" verb;
// Linux: xdg-open (found in PATH), started detached. Any thread.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace varnel::platform {

// A folder in the file browser, or a file in its associated application. Sets `ec` when the
// target does not exist or nothing could be started.
void open_path(const std::filesystem::path& target, std::error_code& ec);

// An http or https address in the default web browser. Any other address is refused with
// std::errc::invalid_argument before anything is started.
void open_url(std::string_view url, std::error_code& ec);

}  // namespace varnel::platform
