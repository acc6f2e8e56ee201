// The scan against the sample installation while its game simulator rewrites a saved-variables
// file the way the game does at logout (truncate, then several pieces): a scan never reads a
// partial file as data; it reports the file as being written and keeps its last characters.
// A loaded machine can stall the writer between two pieces for longer than the scan's wait, so
// a partial file may also hold still through the wait: the reader then refuses it, and the last
// characters stay just the same.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "overview/snapshots.h"
#include "sample_install/sample_install.h"
#include "support/temp_dir.h"

namespace varnel::overview {
namespace {

TEST(SnapshotsWithTheGame, LogoutsDuringScansNeverGivePartialData) {
    test::TempDir dir;
    sample::SampleOptions options;
    options.flavours = {"titan"};
    const sample::SampleInstall install = sample::create_sample_install(dir.path(), options);
    const auto& account = install.accounts.front();
    addons::PathRecord record;
    record.wtfPath =
        install.saved_variables("titan", account.name).parent_path().parent_path().parent_path();
    const addons::PathRows paths = {{"titan", record}};

    SnapshotStore store;
    const ScanResult first = store.scan(paths);
    ASSERT_TRUE(first.problems.empty());
    const std::size_t characters = first.characters.size();
    ASSERT_GT(characters, 0u);

    std::atomic<bool> done = false;
    std::thread game([&] {
        for (int generation = 1; generation <= 8; ++generation) {
            sample::simulate_account_logout(install, "titan", account.name, generation);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        done = true;
    });
    int scans = 0;
    int busy = 0;
    while (!done) {
        const ScanResult during = store.scan(paths);
        ++scans;
        EXPECT_EQ(during.characters.size(), characters);
        for (const std::string& problem : during.problems) {
            EXPECT_EQ(problem.rfind("时光服 / " + account.name + "：", 0), 0u) << problem;
            if (problem.find("存档正在写入，下次刷新重试") != std::string::npos) ++busy;
        }
    }
    game.join();
    const ScanResult after = store.scan(paths);
    EXPECT_TRUE(after.problems.empty());
    EXPECT_EQ(after.characters.size(), characters);
    EXPECT_GT(scans, 1);
    RecordProperty("busy_reports", busy);
}

}  // namespace
}  // namespace varnel::overview
