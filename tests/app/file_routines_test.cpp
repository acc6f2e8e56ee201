#include "app/file_routines.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "app/log.h"
#include "platform/text.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using varnel::delete_file;
using varnel::log::Capture;
using varnel::test::read_file;
using varnel::test::TempDir;
using varnel::test::write_file;

// A path as the log writes it.
std::string text(const fs::path& p) { return varnel::platform::path_text(p); }

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DeleteFile, RemovesFilesAndTreesWithTheirLogTexts) {
    TempDir dir;
    write_file(dir / "a.lua", "x");
    write_file(dir / "tree" / "sub" / "b.lua", "y");
    Capture capture;
    delete_file(dir / "a.lua");
    delete_file(dir / "tree");
    delete_file(dir / "nothing");
    EXPECT_FALSE(fs::exists(dir / "a.lua"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(capture.text(), "INFO - 文件 " + text(dir / "a.lua") + " 已成功删除\n" +
                                  "INFO - 文件夹已删除: " + text(dir / "tree") + "\n" +
                                  "INFO - 错误: " + text(dir / "nothing") +
                                  " 文件夹或文件不存在\n");
}

TEST(DeleteFile, RemovesLinksButNeverTheirTargets) {
    TempDir dir;
    write_file(dir / "target" / "keep.lua", "keep");
    write_file(dir / "target_file.lua", "keep too");
    VARNEL_DIRECTORY_LINK_OR_SKIP(dir / "target", dir / "folder_link");
    VARNEL_FILE_LINK_OR_SKIP(dir / "target_file.lua", dir / "file_link");
    VARNEL_FILE_LINK_OR_SKIP(dir / "gone", dir / "dangling");
    // A tree holding a link to outside content: the link goes, the content stays.
    write_file(dir / "tree" / "own.lua", "x");
    VARNEL_DIRECTORY_LINK_OR_SKIP(dir / "target", dir / "tree" / "inner_link");

    Capture capture;
    for (const char* name : {"folder_link", "file_link", "dangling", "tree"})
        delete_file(dir / name);

    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"target", "target_file.lua"}));
    EXPECT_EQ(read_file(dir / "target" / "keep.lua"), "keep");
    EXPECT_EQ(read_file(dir / "target_file.lua"), "keep too");
    EXPECT_EQ(capture.text(), "INFO - 符号链接 " + text(dir / "folder_link") + " 已成功删除\n" +
                                  "INFO - 符号链接 " + text(dir / "file_link") + " 已成功删除\n" +
                                  "INFO - 符号链接 " + text(dir / "dangling") + " 已成功删除\n" +
                                  "INFO - 文件夹已删除: " + text(dir / "tree") + "\n");
}

TEST(DeleteFile, PathThroughAFileCountsAsMissing) {
    TempDir dir;
    // A path through a regular file cannot be removed (ENOTDIR), whoever runs the test.
    write_file(dir / "plain", "x");
    Capture capture;
    EXPECT_NO_THROW(delete_file(dir / "plain" / "child"));
    EXPECT_TRUE(capture.contains("文件夹或文件不存在")) << capture.text();
}

// Runs `body` without the right to change `locked`: as another user when the test runs as
// root (root may delete anything), else with `locked` made read-only; on Windows with the
// files inside marked read-only, which refuses their deletion. Returns body's result.
int without_write_access(const fs::path& locked, const std::function<int()>& body) {
#ifdef _WIN32
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(locked))
        if (e.is_regular_file()) files.push_back(e.path());
    for (const auto& f : files) SetFileAttributesW(f.wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    int result = body();
    for (const auto& f : files) SetFileAttributesW(f.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    return result;
#else
    if (::geteuid() != 0) {
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        int result = body();
        fs::permissions(locked, fs::perms::owner_all);
        return result;
    }
    pid_t child = fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
#endif
}

TEST(DeleteFile, MissingPermissionIsLoggedAndNothingIsRemoved) {
    TempDir dir;
    write_file(dir / "locked" / "a.lua", "x");
    write_file(dir / "locked" / "tree" / "b.lua", "y");
#ifndef _WIN32
    ::chmod(dir.path().c_str(), 0755);
#endif
    int result = without_write_access(dir / "locked", [&] {
        Capture capture;
        delete_file(dir / "locked" / "a.lua");
        delete_file(dir / "locked" / "tree" / "b.lua");
        delete_file(dir / "locked" / "tree");
        std::string logged = capture.text();
        int bad = 0;
        if (logged.find("ERROR - 没有权限删除文件 " + text(dir / "locked" / "a.lua") + "\n") ==
            std::string::npos)
            bad |= 1;
        if (logged.find("ERROR - 删除文件夹 " + text(dir / "locked" / "tree") + " 时发生错误: ") ==
            std::string::npos)
            bad |= 2;
        return bad;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_file(dir / "locked" / "a.lua"), "x");
    EXPECT_EQ(read_file(dir / "locked" / "tree" / "b.lua"), "y");
}

TEST(AtomicWrite, WritesExactBytesAndLeavesNoTemporary) {
    TempDir dir;
    const fs::path target = dir / "new" / "folder" / "CorvaneDB.toc";
    varnel::_atomic_write_text(target, "line one\nline two\r\nend\n");
    EXPECT_EQ(read_file(target), "line one\nline two\r\nend\n");
    varnel::_atomic_write_text(target, "中文\n");
    EXPECT_EQ(read_file(target), "中文\n");
    const std::string bytes("\0\x01\xFF\n\r", 5);
    varnel::_atomic_write_bytes(dir / "new" / "folder" / "data.bin", bytes);
    EXPECT_EQ(read_file(dir / "new" / "folder" / "data.bin"), bytes);
    EXPECT_EQ(entries(dir / "new" / "folder"),
              (std::vector<std::string>{"CorvaneDB.toc", "data.bin"}));
}

#ifdef _WIN32
// Windows refuses to replace a file that a reader holds open without delete sharing: the
// write fails, and the reader and everyone after it keep the complete old content.
TEST(AtomicWrite, OpenReaderMakesTheReplaceFailAndKeepsTheOldContent) {
    TempDir dir;
    write_file(dir / "a.lua", "old content");
    HANDLE reader = CreateFileW((dir / "a.lua").wstring().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_THROW(varnel::_atomic_write_text(dir / "a.lua", "new content, longer"),
                 fs::filesystem_error);
    char buf[64] = {};
    DWORD n = 0;
    ReadFile(reader, buf, sizeof buf, &n, nullptr);
    CloseHandle(reader);
    EXPECT_EQ(std::string(buf, n), "old content");
    EXPECT_EQ(read_file(dir / "a.lua"), "old content");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.lua"}));
}
#else
TEST(AtomicWrite, OpenReaderKeepsTheOldContent) {
    TempDir dir;
    write_file(dir / "a.lua", "old content");
    int fd = ::open((dir / "a.lua").string().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    varnel::_atomic_write_text(dir / "a.lua", "new content, longer");
    char buf[64] = {};
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "old content");
    EXPECT_EQ(read_file(dir / "a.lua"), "new content, longer");
}
#endif

TEST(AtomicWrite, FailedReplaceThrowsKeepsTargetAndRemovesTemporary) {
    TempDir dir;
    // A non-empty folder cannot be replaced by a file.
    write_file(dir / "a.lua" / "inside", "keep");
    EXPECT_THROW(varnel::_atomic_write_text(dir / "a.lua", "new"), fs::filesystem_error);
    EXPECT_EQ(read_file(dir / "a.lua" / "inside"), "keep");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.lua"}));
    // A folder that cannot be created.
    write_file(dir / "file", "x");
    EXPECT_THROW(varnel::_atomic_write_bytes(dir / "file" / "b.lua", "x"), fs::filesystem_error);
}

TEST(AtomicWrite, RelativeTargetIsMadeAbsolute) {
    TempDir dir;
    auto previous = fs::current_path();
    fs::current_path(dir.path());
    varnel::_atomic_write_text("rel/out.txt", "x");
    fs::current_path(previous);
    EXPECT_EQ(read_file(dir / "rel" / "out.txt"), "x");
}

TEST(FileNames, ExtensionAndStem) {
    struct Case {
        const char* input;
        const char* type;
        const char* name;
    };
    const Case cases[] = {
        {"Corvane.LUA", ".lua", "Corvane"},
        {"Account.bak.lua", ".lua", "Account.bak"},
        {".hidden", "", ".hidden"},
        {"..hidden", "", "..hidden"},
        {".hidden.Lua", ".lua", ".hidden"},
        {"noext", "", "noext"},
        {"dot.", ".", "dot"},
        {"dir.d/file", "", "dir.d/file"},
        {"dir/账号.LUA", ".lua", "dir/账号"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(varnel::GetFileType(c.input), c.type) << c.input;
        EXPECT_EQ(varnel::GetFileName(c.input), c.name) << c.input;
    }
}

}  // namespace
