#include "platform/files.h"

#ifndef _WIN32
#error "Windows backend"
#endif

#include "platform/windows/win32.h"

#include <string>

namespace varnel::platform {

namespace fs = std::filesystem;

using win::last_error;

namespace {

// Absolute paths past MAX_PATH need the "\\?\" form.
std::wstring long_path(const fs::path& path) {
    std::wstring p = path.native();
    if (p.size() < MAX_PATH - 12 || p.rfind(L"\\\\?\\", 0) == 0 || !path.is_absolute()) return p;
    for (auto& c : p) {
        if (c == L'/') c = L'\\';
    }
    if (p.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + p.substr(2);
    return L"\\\\?\\" + p;
}

bool is_not_found(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

// The reparse tag of a reparse point, from its directory entry.
LinkKind kind_of(DWORD attributes, DWORD reparse_tag) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return LinkKind::None;
    if (reparse_tag == IO_REPARSE_TAG_SYMLINK) return LinkKind::Symlink;
    if (reparse_tag == IO_REPARSE_TAG_MOUNT_POINT) return LinkKind::Junction;
    return LinkKind::None;  // cloud placeholders, deduplicated files: ordinary entries
}

void remove_tree_native(const std::wstring& dir, std::error_code& ec) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return;
    }
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring child = dir + L"\\" + name;
        bool is_dir = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        LinkKind kind = kind_of(entry.dwFileAttributes, entry.dwReserved0);
        BOOL ok;
        if (kind != LinkKind::None) {
            ok = is_dir ? RemoveDirectoryW(child.c_str()) : DeleteFileW(child.c_str());
        } else if (is_dir) {
            remove_tree_native(child, ec);
            ok = !ec;
        } else {
            ok = DeleteFileW(child.c_str());
        }
        if (!ok) {
            if (!ec) ec = last_error();
            FindClose(find);
            return;
        }
    } while (FindNextFileW(find, &entry));
    DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
        ec.assign(static_cast<int>(error), std::system_category());
        return;
    }
    if (!RemoveDirectoryW(dir.c_str())) ec = last_error();
}

// The final path of an existing entry, links and junctions resolved, in its ordinary form.
bool final_path(const std::wstring& path, std::wstring& out) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= buf.size()) {
        buf.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(h);
    if (n == 0 || n >= buf.size()) return false;
    buf.resize(n);
    if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0)
        buf = L"\\\\" + buf.substr(8);
    else if (buf.rfind(L"\\\\?\\", 0) == 0)
        buf = buf.substr(4);
    out = std::move(buf);
    return true;
}

}  // namespace

fs::path real_path(const fs::path& path) {
    std::wstring input = path.native();
    DWORD n = GetFullPathNameW(input.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    n = n ? GetFullPathNameW(input.c_str(), n, full.data(), nullptr) : 0;
    if (n == 0) return path.lexically_normal();
    full.resize(n);
    // Resolve the longest part that exists; append the rest as given.
    fs::path existing = fs::path(full).lexically_normal();
    fs::path rest;
    for (;;) {
        std::wstring resolved;
        if (final_path(long_path(existing), resolved)) {
            fs::path result(resolved);
            return rest.empty() ? result : (result / rest).lexically_normal();
        }
        fs::path parent = existing.parent_path();
        if (parent == existing || existing.filename().empty()) break;
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = parent;
    }
    return fs::path(full).lexically_normal();
}

FileError classify(const std::error_code& ec) {
    if (!ec) return FileError::None;
    if (ec.category() == std::system_category()) {
        switch (static_cast<DWORD>(ec.value())) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return FileError::NotFound;
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:  // in use by another program
            case ERROR_LOCK_VIOLATION:
                return FileError::AccessDenied;
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:
                return FileError::AlreadyExists;
            default:
                return FileError::Other;
        }
    }
    if (ec == std::errc::no_such_file_or_directory) return FileError::NotFound;
    if (ec == std::errc::permission_denied) return FileError::AccessDenied;
    if (ec == std::errc::file_exists) return FileError::AlreadyExists;
    return FileError::Other;
}

LinkKind link_kind(const fs::path& path, std::error_code& ec) {
    ec.clear();
    std::wstring p = long_path(path);
    DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!is_not_found(GetLastError())) ec = last_error();
        return LinkKind::None;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return LinkKind::None;
    WIN32_FIND_DATAW entry;
    HANDLE find =
        FindFirstFileExW(p.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return LinkKind::None;
    }
    FindClose(find);
    return kind_of(entry.dwFileAttributes, entry.dwReserved0);
}

bool exists_no_follow(const fs::path& path) {
    return GetFileAttributesW(long_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void remove_link(const fs::path& path, std::error_code& ec) {
    ec.clear();
    std::wstring p = long_path(path);
    DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        ec = last_error();
        return;
    }
    // A directory link or junction is removed as a folder entry; RemoveDirectoryW never
    // follows it.
    BOOL ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(p.c_str())
                                                      : DeleteFileW(p.c_str());
    if (!ok) ec = last_error();
}

void remove_tree(const fs::path& path, std::error_code& ec) {
    ec.clear();
    std::wstring p = long_path(path);
    DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        ec = last_error();
        return;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Refuse, as a tree removal must never enter a link; the caller removes the link.
        ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return;
    }
    while (!p.empty() && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
    remove_tree_native(p, ec);
}

void remove_file(const fs::path& path, std::error_code& ec) {
    ec.clear();
    if (!DeleteFileW(long_path(path).c_str())) ec = last_error();
}

void replace_file(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    if (!MoveFileExW(long_path(from).c_str(), long_path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ec = last_error();
}

std::string read_whole_file(const fs::path& path, std::error_code& ec) {
    ec.clear();
    HANDLE h =
        CreateFileW(long_path(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return {};
    }
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0)
        bytes.reserve(static_cast<std::size_t>(size.QuadPart) + 1);
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            ec = last_error();
            bytes.clear();
            break;
        }
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    CloseHandle(h);
    return bytes;
}

void sync_folder(const fs::path&, std::error_code& ec) {
    ec.clear();  // NTFS makes renames durable with the file system journal
}

void start_file_writeback(const fs::path&, std::error_code& ec) {
    ec.clear();  // no such call: FlushFileBuffers does the whole work
}

void sync_file(const fs::path& path, std::error_code& ec) {
    ec.clear();
    // FlushFileBuffers needs a handle with write access; nothing is written through it.
    HANDLE h =
        CreateFileW(long_path(path).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return;
    }
    if (!FlushFileBuffers(h)) ec = last_error();
    CloseHandle(h);
}

bool delete_at_reboot(const fs::path& path, std::error_code& ec) {
    ec.clear();
    if (!MoveFileExW(long_path(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        ec = last_error();
    return true;
}

File File::open(const fs::path& path, Mode mode, std::error_code& ec) {
    ec.clear();
    DWORD access = GENERIC_WRITE;
    DWORD disposition = CREATE_ALWAYS;
    switch (mode) {
        case Mode::CreateNew:
        case Mode::CreateNewOwnerOnly:  // the per-user folders' own access list keeps others out
            disposition = CREATE_NEW;
            break;
        case Mode::Truncate:
            disposition = CREATE_ALWAYS;
            break;
        case Mode::Append:
            access = FILE_APPEND_DATA | SYNCHRONIZE;  // every write lands at the end
            disposition = OPEN_ALWAYS;
            break;
    }
    HANDLE h = CreateFileW(long_path(path).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return File();
    }
    return File(reinterpret_cast<std::intptr_t>(h));
}

void File::write_all(std::string_view data, std::error_code& ec) {
    ec.clear();
    HANDLE h = reinterpret_cast<HANDLE>(native_);
    while (!data.empty()) {
        DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(h, data.data(), chunk, &written, nullptr)) {
            ec = last_error();
            return;
        }
        data.remove_prefix(written);
    }
}

void File::sync(std::error_code& ec) {
    ec.clear();
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(native_))) ec = last_error();
}

std::uint64_t File::size(std::error_code& ec) const {
    ec.clear();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(native_), &size)) {
        ec = last_error();
        return 0;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

void File::close(std::error_code& ec) {
    ec.clear();
    if (native_ == -1) return;
    if (!CloseHandle(reinterpret_cast<HANDLE>(native_))) ec = last_error();
    native_ = -1;
}

void write_stderr(std::string_view data) {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    while (!data.empty()) {
        DWORD written = 0;
        DWORD chunk = data.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(data.size());
        if (!WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0) return;
        data.remove_prefix(written);
    }
}

namespace {

// FILETIME counts 100 ns steps since 1601-01-01; the Unix epoch is 11644473600 s later.
constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL;

fs::file_time_type from_filetime(const FILETIME& ft) {
    std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    auto since_unix = std::chrono::nanoseconds((ticks - kUnixEpochIn100ns) * 100);
    auto sys =
        std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>(since_unix);
    return std::chrono::time_point_cast<fs::file_time_type::duration>(
        std::chrono::file_clock::from_sys(sys));
}

FILETIME to_filetime(fs::file_time_type time) {
    auto sys = std::chrono::file_clock::to_sys(time);
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
    std::int64_t ticks = ns / 100 + kUnixEpochIn100ns;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

}  // namespace

fs::file_time_type modified_time(const fs::path& path, std::error_code& ec) {
    ec.clear();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(long_path(path).c_str(), GetFileExInfoStandard, &data)) {
        ec = last_error();
        return fs::file_time_type::min();
    }
    return from_filetime(data.ftLastWriteTime);
}

fs::file_time_type modified_time(const fs::path& path) {
    std::error_code ec;
    auto time = modified_time(path, ec);
    if (ec) throw fs::filesystem_error("modification time", path, ec);
    return time;
}

void set_modified_time(const fs::path& path, fs::file_time_type time, std::error_code& ec) {
    ec.clear();
    HANDLE h = CreateFileW(long_path(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return;
    }
    FILETIME ft = to_filetime(time);
    if (!SetFileTime(h, nullptr, nullptr, &ft)) ec = last_error();
    CloseHandle(h);
}

}  // namespace varnel::platform
