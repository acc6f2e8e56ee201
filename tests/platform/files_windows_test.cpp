// Windows file sharing: reading a file that another program is replacing at that moment.
#ifndef _WIN32
#error "files_windows_test.cpp tests the Windows build"
#endif

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowsFiles, AFileBeingReplacedCanStillBeRead) {
    varnel::test::TempDir dir;
    varnel::test::write_file(dir / "Corvane.lua", "saved variables");
    // The game in the middle of replacing its file: a handle with delete access.
    HANDLE renamer = CreateFileW((dir / "Corvane.lua").c_str(), DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(renamer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::ifstream(dir / "Corvane.lua").is_open());  // a plain open is refused
    std::error_code ec;
    EXPECT_EQ(varnel::platform::read_whole_file(dir / "Corvane.lua", ec), "saved variables");
    EXPECT_FALSE(ec) << ec.message();
    CloseHandle(renamer);
}

}  // namespace
