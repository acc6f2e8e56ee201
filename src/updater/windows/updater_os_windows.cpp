#ifndef _WIN32
#error "Windows backend compiled on another system"
#endif
#include "platform/windows/win32.h"
// after windows.h
#include <shellapi.h>

#include <string>

#include "platform/files.h"
#include "updater/file_retry.h"
#include "updater/updater_os.h"

namespace varnel::updater {

namespace fs = std::filesystem;

std::optional<int> retryable_windows_error(const std::error_code& ec) {
    if (ec.category() != std::system_category()) return std::nullopt;
    switch (ec.value()) {
        case ERROR_ACCESS_DENIED:      // 5
        case ERROR_SHARING_VIOLATION:  // 32
        case ERROR_LOCK_VIOLATION:     // 33
            return ec.value();
        default:
            return std::nullopt;
    }
}

std::vector<std::string> command_line_arguments(int, char**) {
    // The narrow argv is in the ANSI code page; the wide command line has every path intact.
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide && i < count; ++i) {
        auto u8 = fs::path(wide[i]).u8string();
        args.emplace_back(u8.begin(), u8.end());
    }
    if (wide) LocalFree(wide);
    return args;
}

fs::path own_executable() {
    std::wstring buffer(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return fs::weakly_canonical(fs::path(buffer));
}

using platform::win::widen;

bool show_error_dialog(std::string_view message) {
    int answer = MessageBoxW(nullptr, widen(message).c_str(), widen(kErrorTitle).c_str(),
                             MB_OK | MB_ICONSTOP);  // style 16
    if (answer > 0) return true;
    // No desktop to show it on (a service session, a machine without display): the text goes
    // to standard error as on Linux, so it is not lost.
    platform::write_stderr(std::string(kErrorTitle) + ": " + std::string(message) + "\n");
    return false;
}

}  // namespace varnel::updater
