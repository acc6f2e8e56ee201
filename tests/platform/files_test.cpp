#include "platform/files.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/text.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel::platform;
using varnel::test::read_file;
using varnel::test::TempDir;
using varnel::test::write_file;

TEST(Files, LinkKindNeverFollowsTheLink) {
    TempDir dir;
    write_file(dir / "file", "x");
    fs::create_directory(dir / "folder");
    VARNEL_DIRECTORY_LINK_OR_SKIP(dir / "folder", dir / "folder_link");
    VARNEL_FILE_LINK_OR_SKIP(dir / "missing", dir / "dangling");
    std::error_code ec;
    EXPECT_EQ(link_kind(dir / "file", ec), LinkKind::None);
    EXPECT_EQ(link_kind(dir / "folder", ec), LinkKind::None);
    EXPECT_EQ(link_kind(dir / "folder_link", ec), LinkKind::Symlink);
    EXPECT_EQ(link_kind(dir / "dangling", ec), LinkKind::Symlink);
    EXPECT_EQ(link_kind(dir / "nothing", ec), LinkKind::None);
    EXPECT_FALSE(ec);
    EXPECT_TRUE(exists_no_follow(dir / "dangling"));
    EXPECT_FALSE(exists_no_follow(dir / "nothing"));
}

TEST(Files, RemoveTreeRemovesInnerLinksNotTheirTargets) {
    TempDir dir;
    write_file(dir / "outside" / "keep", "keep");
    write_file(dir / "tree" / "a" / "b", "x");
    VARNEL_DIRECTORY_LINK_OR_SKIP(dir / "outside", dir / "tree" / "a" / "link");
    std::error_code ec;
    remove_tree(dir / "tree", ec);
    EXPECT_FALSE(ec);
    EXPECT_FALSE(exists_no_follow(dir / "tree"));
    EXPECT_EQ(read_file(dir / "outside" / "keep"), "keep");

    VARNEL_DIRECTORY_LINK_OR_SKIP(dir / "outside", dir / "link");
    remove_link(dir / "link", ec);
    EXPECT_FALSE(ec);
    EXPECT_FALSE(exists_no_follow(dir / "link"));
    EXPECT_EQ(read_file(dir / "outside" / "keep"), "keep");
}

TEST(Files, RealPathResolvesLinksAndKeepsAMissingTail) {
    TempDir dir;
    fs::create_directories(dir / "real" / "sub");
    VARNEL_DIRECTORY_LINK_OR_SKIP(dir / "real", dir / "link");
    EXPECT_EQ(real_path(dir / "link" / "sub"), dir / "real" / "sub");
    EXPECT_EQ(real_path(dir / "link" / "sub" / ".." / "new" / "x.exe"),
              dir / "real" / "new" / "x.exe");
    auto previous = fs::current_path();
    fs::current_path(dir / "link");
    fs::path relative = real_path("sub");
    fs::current_path(previous);
    EXPECT_EQ(relative, dir / "real" / "sub");
}

TEST(Files, ReadWholeFileReturnsEveryByteOrTheError) {
    TempDir dir;
    std::string content(200 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31);
    write_file(dir / "big.bin", content);
    write_file(dir / "empty", "");
    std::error_code ec;
    EXPECT_EQ(read_whole_file(dir / "big.bin", ec), content);
    EXPECT_FALSE(ec);
    EXPECT_EQ(read_whole_file(dir / "empty", ec), "");
    EXPECT_FALSE(ec);
    EXPECT_EQ(read_whole_file(dir / "missing", ec), "");
    EXPECT_EQ(classify(ec), FileError::NotFound);
}

TEST(Files, ReplaceFileSwapsContentInOneRename) {
    TempDir dir;
    write_file(dir / "new", "new");
    write_file(dir / "old", "old");
    std::error_code ec;
    replace_file(dir / "new", dir / "old", ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(read_file(dir / "old"), "new");
    EXPECT_FALSE(exists_no_follow(dir / "new"));
    replace_file(dir / "missing", dir / "old", ec);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_EQ(read_file(dir / "old"), "new");
}

TEST(Files, ModifiedTimeSeesRewritesWithinOneSecondAndCanBeCopied) {
    TempDir dir;
    write_file(dir / "a", "1");
    auto first = modified_time(dir / "a");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    write_file(dir / "a", "2");
    auto second = modified_time(dir / "a");
    EXPECT_GT(second, first);
    EXPECT_LT(second - first, std::chrono::seconds(5));

    write_file(dir / "b", "x");
    std::error_code ec;
    set_modified_time(dir / "b", first, ec);
    ASSERT_FALSE(ec);
    // Full resolution survives (Windows keeps 100 ns steps).
    EXPECT_LT(std::chrono::abs(modified_time(dir / "b") - first), std::chrono::microseconds(1));
    modified_time(dir / "missing", ec);
    EXPECT_TRUE(ec);
}

TEST(Files, FileModes) {
    TempDir dir;
    std::error_code ec;
    {
        File f = File::open(dir / "a", File::Mode::CreateNew, ec);
        ASSERT_FALSE(ec);
        f.write_all("one\n", ec);
        f.sync(ec);
        EXPECT_FALSE(ec);
    }
    File again = File::open(dir / "a", File::Mode::CreateNew, ec);
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_FALSE(again.is_open());
    {
        File f = File::open(dir / "a", File::Mode::Append, ec);
        ASSERT_FALSE(ec);
        EXPECT_EQ(f.size(ec), 4u);
        f.write_all("two\n", ec);
    }
    EXPECT_EQ(read_file(dir / "a"), "one\ntwo\n");
    {
        File f = File::open(dir / "a", File::Mode::Truncate, ec);
        ASSERT_FALSE(ec);
        f.write_all("3", ec);
    }
    EXPECT_EQ(read_file(dir / "a"), "3");
    File::open(dir / "no" / "folder", File::Mode::Truncate, ec);
    EXPECT_TRUE(ec);
}

TEST(Files, DeleteAtRebootNeverRemovesTheFileNow) {
    TempDir dir;
    write_file(dir / "a", "x");
    std::error_code ec;
#ifdef _WIN32
    // Offered by the system; it may still refuse the request without administrator rights.
    bool scheduled = delete_at_reboot(dir / "a", ec);
    EXPECT_TRUE(scheduled || ec);
#else
    EXPECT_FALSE(delete_at_reboot(dir / "a", ec));
    EXPECT_FALSE(ec);
#endif
    EXPECT_TRUE(exists_no_follow(dir / "a"));
}

TEST(Text, FoldCaseLowersUnicodeAndKeepsBadBytes) {
    EXPECT_EQ(fold_case("C:\\Games\\WoW.EXE"), "c:\\games\\wow.exe");
    EXPECT_EQ(fold_case("ÉCOLE Äpfel 账号"), "école äpfel 账号");
    EXPECT_EQ(fold_case("A\xFF"
                        "B"),
              "a\xFF"
              "b");
    EXPECT_EQ(path_text(path_from_utf8("目录/文件.lua")), "目录/文件.lua");
}

}  // namespace
