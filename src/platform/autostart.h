#pragma once
// Starting the program when the user signs in to the desktop. Windows: a shell link in the
// user's Startup folder; Linux: a desktop entry in the XDG autostart folder. The entry is named
// after the program's file name ("VarnelUpdater.exe.lnk", "VarnelUpdater.desktop"), starts the
// program with its arguments in the program's own folder, and its presence is what "on" means.
// Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace varnel::platform {

// Windows: Microsoft/Windows/Start Menu/Programs/Startup under APPDATA (the roaming data
// folder); Linux: "autostart" in the XDG config folder. Empty when the user's folders are
// unknown.
std::filesystem::path startup_folder();

// The entry of a program with this file name in `folder` ("X.exe" gives "X.exe.lnk" on
// Windows; "X" gives "X.desktop" on Linux).
std::filesystem::path autostart_entry_path(const std::filesystem::path& folder,
                                           std::string_view program_file_name);

struct AutostartEntry {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // UTF-8, each one word for the program
    std::filesystem::path working_folder;
};

// Writes the entry at `path`, replacing one that exists; the folder is created when missing.
// Sets `ec` on failure (the folder cannot be written, the shell refused), leaving no partial
// entry behind.
void write_autostart_entry(const std::filesystem::path& path, const AutostartEntry& entry,
                           std::error_code& ec);

// Reads an entry back; nothing when there is none or it cannot be read.
std::optional<AutostartEntry> read_autostart_entry(const std::filesystem::path& path);

}  // namespace varnel::platform
