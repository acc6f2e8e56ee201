#include "platform/folders.h"

#ifdef _WIN32
#error "Linux backend"
#endif

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

// A set, non-empty environment variable, as a path.
fs::path from_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

// An XDG base folder: the variable when it holds an absolute path, else `fallback` under home.
fs::path xdg_folder(const char* variable, const char* fallback) {
    fs::path value = from_env(variable);
    if (!value.empty() && value.is_absolute()) return value;
    fs::path home = home_folder();
    return home.empty() ? fs::path() : home / fallback;
}

}  // namespace

std::filesystem::path current_executable(std::error_code& ec) {
    return fs::read_symlink("/proc/self/exe", ec);
}

std::filesystem::path program_folder(std::error_code& ec) {
    auto exe = current_executable(ec);
    if (ec) return {};
    return exe.parent_path();
}

std::filesystem::path program_folder() {
    std::error_code ec;
    auto folder = program_folder(ec);
    if (ec) throw fs::filesystem_error("program folder", ec);
    return folder;
}

fs::path home_folder() {
    fs::path home = from_env("HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return fs::path(result->pw_dir);
    return {};
}

fs::path roaming_data_folder() {
    fs::path value = from_env("APPDATA");
    return value.empty() ? xdg_folder("XDG_CONFIG_HOME", ".config") : value;
}

fs::path local_data_folder() {
    fs::path value = from_env("LOCALAPPDATA");
    return value.empty() ? xdg_folder("XDG_DATA_HOME", ".local/share") : value;
}

}  // namespace varnel::platform
