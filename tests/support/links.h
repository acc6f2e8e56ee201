#pragma once
// Links for tests. Linux: symbolic links. Windows: symbolic links with the unprivileged flag,
// verified to be reparse points afterwards; some Windows setups (and Wine) cannot make them,
// and tests that need them skip there.

#include <filesystem>

#include <gtest/gtest.h>

namespace varnel::test {

// False when this system cannot create a link that reads back as one.
bool create_directory_link(const std::filesystem::path& target, const std::filesystem::path& link);
bool create_file_link(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace varnel::test

// Creates a directory link or skips the test where the system cannot.
#define VARNEL_DIRECTORY_LINK_OR_SKIP(target, link)                  \
    if (!::varnel::test::create_directory_link((target), (link))) {  \
        GTEST_SKIP() << "this system cannot create directory links"; \
    }
#define VARNEL_FILE_LINK_OR_SKIP(target, link)                  \
    if (!::varnel::test::create_file_link((target), (link))) {  \
        GTEST_SKIP() << "this system cannot create file links"; \
    }
