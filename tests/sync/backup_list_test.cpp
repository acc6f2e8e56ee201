// The backup list behind the page: the folder scan with its stamp, the row text of a snapshot,
// and the turn that collapses refresh presses.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/files.h"
#include "support/temp_dir.h"
#include "sync/backup_list.h"
#include "sync_fixture.h"

namespace varnel::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using test::write_file;

TEST(BackupScan, ListsOnlySnapshotFoldersNewestFirst) {
    TempDir dir;
    fs::path folder = dir / "Varnel_Backups";
    for (const char* name : {"20250101_080000", "20251231_235959", "20250615_120000"})
        fs::create_directories(folder / name);
    fs::create_directories(folder / "2025111_80000");    // one-digit fields: 13 characters
    fs::create_directories(folder / "20250230_120000");  // no such day
    fs::create_directories(folder / "20250101_080000x");
    fs::create_directories(folder / "notes");
    write_file(folder / "20250301_101010", "a plain file with a snapshot's name");
    BackupScan scan = scan_backups(folder, std::nullopt, false);
    ASSERT_TRUE(scan.names);
    EXPECT_EQ(*scan.names,
              (std::vector<std::string>{"20251231_235959", "20250615_120000", "20250101_080000"}));
    EXPECT_EQ(scan.stamp.folder, folder);
    EXPECT_NE(scan.stamp.mtime_ns, 0);
}

TEST(BackupScan, AMissingFolderIsAnEmptyListAndStaysMissing) {
    TempDir dir;
    BackupScan scan = scan_backups(dir / "Varnel_Backups", std::nullopt, false);
    ASSERT_TRUE(scan.names);
    EXPECT_TRUE(scan.names->empty());
    EXPECT_FALSE(fs::exists(dir / "Varnel_Backups"));
}

TEST(BackupScan, AnUnchangedStampListsNothingUnlessForced) {
    TempDir dir;
    fs::path folder = dir / "Varnel_Backups";
    fs::create_directories(folder / "20250101_080000");
    BackupScan first = scan_backups(folder, std::nullopt, false);
    EXPECT_FALSE(scan_backups(folder, first.stamp, false).names);
    auto forced = scan_backups(folder, first.stamp, true);
    ASSERT_TRUE(forced.names);
    EXPECT_EQ(forced.names->size(), 1u);

    // A new snapshot changes the folder's time.
    fs::create_directories(folder / "20250102_080000");
    std::error_code ec;
    platform::set_modified_time(folder, platform::modified_time(folder) + 2s, ec);
    ASSERT_FALSE(ec) << ec.message();
    auto changed = scan_backups(folder, first.stamp, false);
    ASSERT_TRUE(changed.names);
    EXPECT_EQ(changed.names->front(), "20250102_080000");
    EXPECT_NE(changed.stamp, first.stamp);
}

TEST(BackupScan, AFolderThatCannotBeReadThrows) {
#ifdef _WIN32
    GTEST_SKIP() << "folder permissions are POSIX here";
#else
    TempDir dir;
    fs::path folder = dir / "Varnel_Backups";
    fs::create_directories(folder / "20250101_080000");
    fs::permissions(folder, fs::perms::none);
    if (::geteuid() == 0) {
        fs::permissions(folder, fs::perms::owner_all);
        GTEST_SKIP() << "root reads every folder";
    }
    EXPECT_THROW(scan_backups(folder, std::nullopt, true), fs::filesystem_error);
    fs::permissions(folder, fs::perms::owner_all);
#endif
}

TEST(SnapshotContents, NamesFlavoursAccountsAndMissingFiles) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // below the snapshot folder
        std::string text;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "空备份"},
        {"folders without files", {"retail/WOW1/"}, "空备份"},
        {"both files", {"retail/WOW1/VarnelX.lua", "retail/WOW1/Corvane.lua"}, "正式服：WOW1"},
        {"one file marks the account",
         {"retail/WOW2/Corvane.lua", "retail/WOW1/VarnelX.lua", "retail/WOW1/Corvane.lua"},
         "正式服：WOW1、WOW2（仅 Corvane）"},
        {"flavours in their order, other files ignored",
         {"era/WOWX/VarnelX.lua", "forever/A/Corvane.lua", "forever/A/VarnelX.lua",
          "forever/A/Other.lua", "unknown/B/Corvane.lua"},
         "无限服：A；经典旧世：WOWX（仅 VarnelX）"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::path snapshot = dir / "20250101_080000";
        fs::create_directories(snapshot);
        for (const auto& file : c.files) {
            if (file.back() == '/')
                fs::create_directories(snapshot / file);
            else
                write_file(snapshot / file, "x");
        }
        EXPECT_EQ(snapshot_contents(snapshot), c.text) << c.what;
    }
}

TEST(BackupRefreshTurn, PressesDuringAScanBecomeOneReRun) {
    struct Case {
        const char* what;
        std::vector<bool> during;  // force flags of the requests made while the scan runs
        std::optional<bool> rerun;
    };
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"three forced presses", {true, true}, true},
        {"unforced then forced", {false, true}, true},
        {"forced then unforced", {true, false}, true},
        {"only unforced", {false, false}, false},
    };
    for (const auto& c : cases) {
        BackupRefreshTurn turn;
        EXPECT_TRUE(turn.request(true)) << c.what;
        for (bool force : c.during) EXPECT_FALSE(turn.request(force)) << c.what;
        EXPECT_EQ(turn.finish(), c.rerun) << c.what;
        EXPECT_EQ(turn.busy(), c.rerun.has_value()) << c.what;
        if (c.rerun) {
            EXPECT_FALSE(turn.request(false)) << c.what;  // the re-run holds the turn
            EXPECT_EQ(turn.finish(), false) << c.what;
            EXPECT_EQ(turn.finish(), std::nullopt) << c.what;
        }
        EXPECT_FALSE(turn.busy()) << c.what;
        EXPECT_TRUE(turn.request(false)) << c.what;
    }
}

}  // namespace
}  // namespace varnel::sync
