// Copy with times on Linux: the library copy, then utimensat with the source's stat times.
#ifndef __linux__
#error "file_copy_linux.cpp is the Linux backend"
#endif

#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace varnel::platform {

namespace fs = std::filesystem;

void copy_file_keep_times(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    struct stat source {};
    if (::stat(from.c_str(), &source) != 0)
        throw fs::filesystem_error("stat", from, std::error_code(errno, std::generic_category()));
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
        throw fs::filesystem_error("utimensat", to,
                                   std::error_code(errno, std::generic_category()));
}

}  // namespace varnel::platform
