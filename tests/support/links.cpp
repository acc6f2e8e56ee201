#include "support/links.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace varnel::test {

namespace {

bool make_link(const std::filesystem::path& target, const std::filesystem::path& link,
               bool directory) {
#ifdef _WIN32
    DWORD flags = (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                  0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags)) return false;
    DWORD attrs = GetFileAttributesW(link.wstring().c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Created but not readable as a link: remove whatever was made and report no support.
        if (directory) {
            RemoveDirectoryW(link.wstring().c_str());
        } else {
            DeleteFileW(link.wstring().c_str());
        }
        return false;
    }
    return true;
#else
    std::error_code ec;
    if (directory) {
        std::filesystem::create_directory_symlink(target, link, ec);
    } else {
        std::filesystem::create_symlink(target, link, ec);
    }
    return !ec;
#endif
}

}  // namespace

bool create_directory_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    return make_link(target, link, true);
}

bool create_file_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    return make_link(target, link, false);
}

}  // namespace varnel::test
