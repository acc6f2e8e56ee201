// Local snapshots and their pruning on real folders.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include <fmt/chrono.h>

#include "cloud/cloud_error.h"
#include "cloud/snapshots.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "sync/local_backups.h"

namespace varnel::cloud {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CloudSnapshots, CopiesOnlyAllowedSourcesIntoANewTimestampFolder) {
    TempDir dir;
    write_file(dir / "a" / "Corvane.lua", "corvane-a");
    write_file(dir / "b" / "VarnelX.lua", "varnelx-b");
    write_file(dir / "c" / "corvane.lua", "wrong case");
    write_file(dir / "d" / "Other.lua", "other");
    fs::create_directories(dir / "e" / "Corvane.lua");  // a folder, not a file
    const fs::path root = dir / "backups";
    const std::vector<SnapshotSource> sources = {
        {"retail", "ABC#1", dir / "a" / "Corvane.lua"},
        {"en_classic", "账号", dir / "b" / "VarnelX.lua"},
        {"wotlk", "X", dir / "a" / "Corvane.lua"},
        {"retail", "..", dir / "a" / "Corvane.lua"},
        {"retail", "C", dir / "c" / "corvane.lua"},
        {"retail", "D", dir / "d" / "Other.lua"},
        {"retail", "E", dir / "e" / "Corvane.lua"},
        {"retail", "F", dir / "missing" / "Corvane.lua"},
    };
    const auto snapshot = create_local_snapshot(sources, root);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(sync::has_snapshot_form(snapshot->filename().string()));
    EXPECT_EQ(entries(root), std::vector<std::string>{snapshot->filename().string()});
    EXPECT_EQ(entries(*snapshot), (std::vector<std::string>{"en_classic", "retail"}));
    EXPECT_EQ(entries(*snapshot / "retail"), std::vector<std::string>{"ABC#1"});
    EXPECT_EQ(read_file(*snapshot / "retail" / "ABC#1" / "Corvane.lua"), "corvane-a");
    // The account name is UTF-8; a narrow literal would be read in the system code page.
    EXPECT_EQ(
        read_file(*snapshot / "en_classic" / platform::path_from_utf8("账号") / "VarnelX.lua"),
        "varnelx-b");
}

TEST(CloudSnapshots, TakesTheNextFreeSecond) {
    TempDir dir;
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < 3; ++i)
        fs::create_directories(dir / sync::snapshot_name(fmt::localtime(now + i)));
    write_file(dir / "src" / "Corvane.lua", "x");
    const auto snapshot =
        create_local_snapshot({{"retail", "A", dir / "src" / "Corvane.lua"}}, dir / ".");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->filename(), sync::snapshot_name(fmt::localtime(now + 3)));
}

TEST(CloudSnapshots, NothingToCopyLeavesNoFolder) {
    TempDir dir;
    const fs::path root = dir / "backups";
    EXPECT_EQ(create_local_snapshot({{"retail", "A", dir / "none.lua"}}, root, true), std::nullopt);
    EXPECT_TRUE(entries(root).empty());
    try {
        create_local_snapshot({}, root);
        FAIL() << "no error";
    } catch (const CloudBackupError& e) {
        EXPECT_STREQ(e.what(), "没有找到可备份的VarnelX或Corvane配置文件");
    }
    EXPECT_TRUE(entries(root).empty());
}

TEST(CloudSnapshots, DuplicateSourceFailsAndLeavesNothing) {
    TempDir dir;
    write_file(dir / "Corvane.lua", "x");
    const fs::path root = dir / "backups";
    EXPECT_THROW(
        create_local_snapshot(
            {{"retail", "A", dir / "Corvane.lua"}, {"retail", "A", dir / "Corvane.lua"}}, root),
        fs::filesystem_error);
    EXPECT_TRUE(entries(root).empty());
}

TEST(CloudSnapshots, StableReadRefusesHugeFilesAtOnceAndReportsMissingOnes) {
    TempDir dir;
    write_file(dir / "Corvane.lua", "");
    fs::resize_file(dir / "Corvane.lua", MAX_CONFIG_BYTES + 1);  // sparse
    const auto start = std::chrono::steady_clock::now();
    try {
        _read_stable_file(dir / "Corvane.lua");
        FAIL() << "no error";
    } catch (const CloudBackupError& e) {
        EXPECT_STREQ(e.what(), "配置文件过大：Corvane.lua");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    try {
        _read_stable_file(dir / "gone.lua", 2);
        FAIL() << "no error";
    } catch (const CloudBackupError& e) {
        EXPECT_EQ(std::string(e.what()), "无法稳定读取配置文件：" + (dir / "gone.lua").string());
    }
    fs::resize_file(dir / "Corvane.lua", MAX_CONFIG_BYTES);
    EXPECT_EQ(_read_stable_file(dir / "Corvane.lua").size(), MAX_CONFIG_BYTES);
}

TEST(CloudSnapshots, PruningSparesTheGivenFolderAndCountsIt) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 31; ++i) {
        names.push_back(fmt::format("202401{:02d}_120000", i + 1));
        fs::create_directories(dir / names.back());
    }
    fs::create_directories(dir / "20230101_000000x");  // not a snapshot name
    write_file(dir / "20220101_000000", "a file");     // not a folder
    prune_local_snapshots(dir.path(), 30, {dir / names[0]});
    EXPECT_TRUE(fs::exists(dir / names[0]));
    EXPECT_FALSE(fs::exists(dir / names[1]));
    EXPECT_TRUE(fs::exists(dir / names[2]));
    EXPECT_TRUE(fs::exists(dir / "20230101_000000x"));
    EXPECT_TRUE(fs::exists(dir / "20220101_000000"));
    prune_local_snapshots(dir.path(), 28);
    EXPECT_FALSE(fs::exists(dir / names[0]));
    EXPECT_FALSE(fs::exists(dir / names[2]));
    EXPECT_TRUE(fs::exists(dir / names[3]));
}

}  // namespace
}  // namespace varnel::cloud
