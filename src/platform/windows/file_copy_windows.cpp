// Copy with times on Windows: CopyFileW, then SetFileTime with the source's times.
#ifndef _WIN32
#error "file_copy_windows.cpp is the Windows backend"
#endif

#include "platform/file_copy.h"

#include "platform/windows/win32.h"

#include <system_error>

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {
[[noreturn]] void fail(const char* what, const fs::path& path) {
    throw fs::filesystem_error(
        what, path, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}
}  // namespace

void copy_file_keep_times(const fs::path& from, const fs::path& to) {
    WIN32_FILE_ATTRIBUTE_DATA source{};
    if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &source))
        fail("GetFileAttributesExW", from);
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) fail("CopyFileW", to);
    HANDLE target = CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) fail("CreateFileW", to);
    BOOL set = SetFileTime(target, nullptr, &source.ftLastAccessTime, &source.ftLastWriteTime);
    DWORD error = GetLastError();
    CloseHandle(target);
    if (!set) {
        SetLastError(error);
        fail("SetFileTime", to);
    }
}

}  // namespace varnel::platform
