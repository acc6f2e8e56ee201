// The auto-start entry: where it lives, what it starts, and that a failed write leaves none.

#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel::platform;
using varnel::test::ScopedEnv;
using varnel::test::TempDir;

TEST(Autostart, FolderAndEntryNameFollowTheUserFoldersAndTheProgramFile) {
    TempDir dir;
#ifdef _WIN32
    ScopedEnv roaming("APPDATA", path_text(dir.path()));
    const fs::path expected =
        dir.path() / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    const fs::path entry = expected / "VarnelUpdater.exe.lnk";
    const std::string program = "VarnelUpdater.exe";
#else
    ScopedEnv config("XDG_CONFIG_HOME", path_text(dir.path()));
    const fs::path expected = dir.path() / "autostart";
    const fs::path entry = expected / "VarnelUpdater.desktop";
    const std::string program = "VarnelUpdater";
#endif
    EXPECT_EQ(startup_folder(), expected);
    EXPECT_EQ(autostart_entry_path(startup_folder(), program), entry);
}

TEST(Autostart, WrittenEntriesReadBackAsWritten) {
    TempDir dir;
    struct Case {
        const char* folder;  // the program's folder under the temporary folder, UTF-8
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"plain", {"--minimized"}},
        {"Varnel Updater 插件", {"--minimized"}},
        {"两个  空格 and ' quote", {"--minimized", "with blank", "中文参数"}},
        {"dollar $HOME percent %f", {"--minimized"}},
        {"trailing backslash", {"ends\\", "--x=\"q\""}},
    };
    const fs::path startup = dir / "Startup";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        AutostartEntry entry;
        entry.working_folder = dir.path() / path_from_utf8(c.folder);
        entry.program = entry.working_folder / "VarnelUpdater.exe";
        entry.arguments = c.arguments;
        // The program exists, as it does when the switch is flipped.
        fs::create_directories(entry.working_folder);
        varnel::test::write_file(entry.program, "MZ");
        const fs::path at = autostart_entry_path(startup, "VarnelUpdater.exe");
        std::error_code ec;
        write_autostart_entry(at, entry, ec);
        ASSERT_FALSE(ec) << ec.message();
        auto back = read_autostart_entry(at);
        ASSERT_TRUE(back);
        EXPECT_EQ(path_text(back->program), path_text(entry.program));
        EXPECT_EQ(back->arguments, entry.arguments);
        EXPECT_EQ(path_text(back->working_folder), path_text(entry.working_folder));
        // Each write replaced the one before: one entry and no temporary files.
        EXPECT_EQ(std::distance(fs::directory_iterator(startup), fs::directory_iterator()), 1);
    }
}

TEST(Autostart, AFolderThatCannotBeMadeFailsAndLeavesNoEntry) {
    TempDir dir;
    varnel::test::write_file(dir / "Startup", "a file where the folder should be");
    AutostartEntry entry;
    entry.program = dir / "VarnelUpdater.exe";
    entry.arguments = {"--minimized"};
    const fs::path at = autostart_entry_path(dir / "Startup", "VarnelUpdater.exe");
    std::error_code ec;
    write_autostart_entry(at, entry, ec);
    EXPECT_TRUE(ec);
    EXPECT_FALSE(read_autostart_entry(at));
    EXPECT_EQ(varnel::test::read_file(dir / "Startup"), "a file where the folder should be");
}

TEST(Autostart, MissingOrForeignFilesReadAsNoEntry) {
    TempDir dir;
    EXPECT_FALSE(read_autostart_entry(dir / "none.lnk"));
    varnel::test::write_file(dir / "junk.lnk", "not an entry");
    EXPECT_FALSE(read_autostart_entry(dir / "junk.lnk"));
}

}  // namespace
