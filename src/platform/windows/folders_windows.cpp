#include "platform/folders.h"

#ifndef _WIN32
#error "Windows backend"
#endif

#include "platform/windows/win32.h"
// after windows.h
#include <shlobj.h>

#include <string>

#include "platform/files.h"

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

// A set, non-empty environment variable, as a path.
fs::path from_env(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n <= 1) return {};
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n);
    return value.empty() ? fs::path() : fs::path(value);
}

fs::path under_home(const wchar_t* relative) {
    fs::path home = home_folder();
    return home.empty() ? fs::path() : home / relative;
}

}  // namespace

fs::path current_executable(std::error_code& ec) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            ec.assign(static_cast<int>(GetLastError()), std::system_category());
            return {};
        }
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return real_path(fs::path(buf));
}

fs::path program_folder(std::error_code& ec) {
    auto exe = current_executable(ec);
    if (ec) return {};
    return exe.parent_path();
}

fs::path program_folder() {
    std::error_code ec;
    auto folder = program_folder(ec);
    if (ec) throw fs::filesystem_error("program folder", ec);
    return folder;
}

fs::path home_folder() {
    fs::path home = from_env(L"USERPROFILE");
    if (!home.empty()) return home;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &known)) && known) {
        home = fs::path(known);
    }
    CoTaskMemFree(known);
    return home;
}

fs::path roaming_data_folder() {
    fs::path value = from_env(L"APPDATA");
    return value.empty() ? under_home(L"AppData\\Roaming") : value;
}

fs::path local_data_folder() {
    fs::path value = from_env(L"LOCALAPPDATA");
    return value.empty() ? under_home(L"AppData\\Local") : value;
}

}  // namespace varnel::platform
