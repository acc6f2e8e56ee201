#pragma once
// Well-known folders: the program's own folder and the per-user data folders. Any thread.

#include <filesystem>
#include <system_error>

namespace varnel::platform {

// The running executable and its folder, links resolved.
std::filesystem::path current_executable(std::error_code& ec);
std::filesystem::path program_folder(std::error_code& ec);
std::filesystem::path program_folder();  // throws std::filesystem::filesystem_error

// The user's home folder (USERPROFILE on Windows, HOME elsewhere); empty when unknown.
std::filesystem::path home_folder();

// The per-user folder for data that follows the user (the token store): APPDATA when set,
// else AppData/Roaming under the home folder on Windows, the XDG config folder elsewhere.
std::filesystem::path roaming_data_folder();
// The per-user folder for machine-local data (the updater's logs and launch copies):
// LOCALAPPDATA when set, else AppData/Local under the home folder on Windows, the XDG data
// folder elsewhere.
std::filesystem::path local_data_folder();

}  // namespace varnel::platform
