// The "new program" of the Windows updater tests: notes how it was started, then ends.
// Writes "<number of arguments> <working folder>" as UTF-8 to the file VARNEL_RESTART_MARKER
// names.
#ifndef _WIN32
#error "restart_marker_main.cpp is a Windows test program"
#endif

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main(int argc, char**) {
    const wchar_t* marker = _wgetenv(L"VARNEL_RESTART_MARKER");
    if (!marker || !*marker) return 2;
    wchar_t folder[MAX_PATH * 4];
    DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, folder);
    std::wstring text = std::to_wstring(argc - 1) + L" " + std::wstring(folder, length) + L"\n";
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    // Written under a temporary name and renamed, so a reader never sees half of it.
    std::wstring temporary = std::wstring(marker) + L".tmp";
    FILE* out = _wfopen(temporary.c_str(), L"wb");
    if (!out) return 3;
    std::fwrite(utf8.data(), 1, utf8.size(), out);
    std::fclose(out);
    return MoveFileExW(temporary.c_str(), marker, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
