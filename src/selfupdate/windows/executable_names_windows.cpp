#ifndef _WIN32
#error "Windows backend compiled on another system"
#endif
#include <windows.h>

#include "selfupdate/handover_routines.h"

namespace varnel::selfupdate {

std::string executable_file_name(std::string_view stem) { return std::string(stem) + ".exe"; }

std::vector<std::string> current_environment() {
    std::vector<std::string> env;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return env;
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
        if (entry[0] == L'=') continue;  // per-drive working folders, not variables
        int size = WideCharToMultiByte(CP_UTF8, 0, entry, -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, entry, -1, text.data(), size, nullptr, nullptr);
        env.push_back(std::move(text));
    }
    FreeEnvironmentStringsW(block);
    return env;
}

}  // namespace varnel::selfupdate
