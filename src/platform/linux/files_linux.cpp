#include "platform/files.h"

#ifdef _WIN32
#error "Linux backend"
#endif

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/linux/last_error.h"

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

// Asks for large pages for the whole 2 MiB pages within a block not touched yet: a big file's
// text then costs a few page faults instead of one per 4 KiB. Advice only.
void advise_large_pages(char* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLarge = 2u << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kLarge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}
}  // namespace

FileError classify(const std::error_code& ec) {
    if (!ec) return FileError::None;
    if (ec == std::errc::no_such_file_or_directory) return FileError::NotFound;
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return FileError::AccessDenied;
    if (ec == std::errc::file_exists) return FileError::AlreadyExists;
    return FileError::Other;
}

LinkKind link_kind(const fs::path& path, std::error_code& ec) {
    ec.clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) ec = last_error();
        return LinkKind::None;
    }
    return S_ISLNK(st.st_mode) ? LinkKind::Symlink : LinkKind::None;
}

fs::path real_path(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) return path.lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

bool exists_no_follow(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void remove_link(const fs::path& path, std::error_code& ec) {
    ec.clear();
    if (::unlink(path.c_str()) != 0) ec = last_error();
}

void remove_tree(const fs::path& path, std::error_code& ec) {
    ec.clear();
    // libstdc++'s remove_all works on lstat and unlinks links as entries, never entering them.
    fs::remove_all(path, ec);
}

void remove_file(const fs::path& path, std::error_code& ec) {
    ec.clear();
    if (::unlink(path.c_str()) != 0) ec = last_error();
}

void replace_file(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    if (::rename(from.c_str(), to.c_str()) != 0) ec = last_error();
}

std::string read_whole_file(const fs::path& path, std::error_code& ec) {
    ec.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ec = last_error();
        return {};
    }
    // Straight into the string, sized from the file and grown only if the file grew meanwhile.
    std::string bytes;
    struct stat st {};
    std::size_t want = 64 * 1024;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        want = static_cast<std::size_t>(st.st_size) + 1;
        bytes.reserve(want);
        advise_large_pages(bytes.data(), bytes.capacity());
    }
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(std::max(want, bytes.size() * 2));
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            ec = last_error();
            have = 0;
            break;
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    ::close(fd);
    return bytes;
}

void sync_folder(const fs::path& folder, std::error_code& ec) {
    ec.clear();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ec = last_error();
        return;
    }
    if (::fsync(fd) != 0 && errno != EINVAL) ec = last_error();
    ::close(fd);
}

void start_file_writeback(const fs::path& path, std::error_code& ec) {
    ec.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        ec = last_error();
        return;
    }
    if (::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != ENOSYS &&
        errno != EINVAL)
        ec = last_error();
    ::close(fd);
}

void sync_file(const fs::path& path, std::error_code& ec) {
    ec.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        ec = last_error();
        return;
    }
    if (::fsync(fd) != 0) ec = last_error();
    ::close(fd);
}

bool delete_at_reboot(const fs::path&, std::error_code& ec) {
    ec.clear();
    return false;
}

File File::open(const fs::path& path, Mode mode, std::error_code& ec) {
    ec.clear();
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    mode_t permissions = 0666;
    switch (mode) {
        case Mode::CreateNew:
            flags |= O_EXCL;
            break;
        case Mode::CreateNewOwnerOnly:
            // O_EXCL also refuses a link in the path's place, dangling or not.
            flags |= O_EXCL | O_NOFOLLOW;
            permissions = 0600;
            break;
        case Mode::Truncate:
            flags |= O_TRUNC;
            break;
        case Mode::Append:
            flags |= O_APPEND;
            break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = last_error();
        return File();
    }
    return File(fd);
}

void File::write_all(std::string_view data, std::error_code& ec) {
    ec.clear();
    int fd = static_cast<int>(native_);
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = last_error();
            return;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

void File::sync(std::error_code& ec) {
    ec.clear();
    if (::fsync(static_cast<int>(native_)) != 0) ec = last_error();
}

std::uint64_t File::size(std::error_code& ec) const {
    ec.clear();
    struct stat st {};
    if (::fstat(static_cast<int>(native_), &st) != 0) {
        ec = last_error();
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

void File::close(std::error_code& ec) {
    ec.clear();
    if (native_ == -1) return;
    if (::close(static_cast<int>(native_)) != 0 && errno != EINTR) ec = last_error();
    native_ = -1;
}

void write_stderr(std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(STDERR_FILENO, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

fs::file_time_type modified_time(const fs::path& path, std::error_code& ec) {
    return fs::last_write_time(path, ec);  // nanoseconds here
}

fs::file_time_type modified_time(const fs::path& path) { return fs::last_write_time(path); }

void set_modified_time(const fs::path& path, fs::file_time_type time, std::error_code& ec) {
    fs::last_write_time(path, time, ec);
}

}  // namespace varnel::platform
