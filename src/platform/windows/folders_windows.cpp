#include "platform/folders.h"

#ifndef _WIN32
#error "Windows backend"
#endif

#include <windows.h>

#include <string>

namespace varnel::platform {

std::filesystem::path program_folder(std::error_code& ec) {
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
    auto resolved = std::filesystem::canonical(std::filesystem::path(buf), ec);
    if (ec) return {};
    return resolved.parent_path();
}

std::filesystem::path program_folder() {
    std::error_code ec;
    auto folder = program_folder(ec);
    if (ec) throw std::filesystem::filesystem_error("program folder", ec);
    return folder;
}

}  // namespace varnel::platform
