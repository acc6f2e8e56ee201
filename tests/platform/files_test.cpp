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

TEST(Files, SyncTreeForcesEveryFileAndFolderAndReportsWhatIsMissing) {
    TempDir dir;
    write_file(dir / "tree" / "a.lua", "a");
    write_file(dir / "tree" / "sub" / "deeper" / "b.lua", "b");
    fs::create_directories(dir / "tree" / "empty");
    const auto before = varnel::test::read_file(dir / "tree" / "sub" / "deeper" / "b.lua");
    std::error_code ec;
    sync_tree(dir / "tree", ec);
    EXPECT_FALSE(ec) << ec.message();
    sync_tree(dir / "tree" / "a.lua", ec);  // a single file is a tree too
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(varnel::test::read_file(dir / "tree" / "sub" / "deeper" / "b.lua"), before);

    sync_file(dir / "tree" / "missing.lua", ec);
    EXPECT_EQ(classify(ec), FileError::NotFound);
    sync_tree(dir / "missing", ec);
    EXPECT_EQ(classify(ec), FileError::NotFound);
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

// The one conversion between paths and UTF-8 text (the interface layer hands paths to the
// toolkit through it), on real folders whose names lie outside any ANSI code page. On Windows the
// narrow path.string() would be the ANSI text, not UTF-8; this must hold there as here.
TEST(Text, ProgramFoldersWithChineseCharactersRoundTripThroughUtf8) {
    TempDir dir;
    struct Case {
        const char* utf8;
        const wchar_t* utf16;
    };
    const Case cases[] = {
        {"魔兽插件 管家", L"\u9b54\u517d\u63d2\u4ef6 \u7ba1\u5bb6"},
        {"更新器 ✓ ünï", L"\u66f4\u65b0\u5668 \u2713 \u00fcn\u00ef"},
        {"𠀀 beyond the BMP", L"\U00020000 beyond the BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const fs::path folder = dir.path() / path_from_utf8(c.utf8);
        const fs::path icon = folder / "_internal" / "icon" / "icon.ico";
        fs::create_directories(icon.parent_path());
        write_file(icon, "ICON");

        // The name the system holds is the intended one, character for character: UTF-16 on
        // Windows, the UTF-8 bytes on Linux.
        bool listed = false;
        for (const auto& entry : fs::directory_iterator(dir.path()))
#ifdef _WIN32
            listed = listed || entry.path().filename().native() == c.utf16;
#else
            listed = listed || entry.path().filename().native() == c.utf8;
#endif
        EXPECT_TRUE(listed);

        const std::string text = path_text(icon);
        EXPECT_TRUE(text.starts_with(path_text(dir.path())));
        EXPECT_NE(text.find(c.utf8), std::string::npos) << text;  // the name's UTF-8 bytes
        EXPECT_TRUE(text.ends_with("icon.ico")) << text;
        EXPECT_EQ(path_from_utf8(text), icon);
        EXPECT_EQ(read_file(path_from_utf8(text)), "ICON");
    }
}

}  // namespace
