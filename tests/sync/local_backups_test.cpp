// Local backups: runs, pruning, the timer chain, and restores.
#include <gtest/gtest.h>

#include <thread>

#include "support/child_process.h"
#include "support/test_loop.h"
#include "sync/game_running.h"
#include "sync/local_backups.h"
#include "sync/sync_backup_frame.h"
#include "sync_fixture.h"
#include "ui_recorder.h"

namespace varnel::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_or_empty;
using test::write_file;

struct Backups {
    explicit Backups(std::vector<std::string> flavours = {"retail", "era"},
                     SyncBackupFrame::Options options = {})
        : game(std::move(flavours)),
          frame(page, dialogs, loop, game.paths, *game.settings, listening, game.dir.path(),
                options) {}
    std::vector<std::string> snapshots() const {
        std::vector<std::string> names;
        if (!fs::exists(frame.backupDir())) return names;
        for (const auto& e : fs::directory_iterator(frame.backupDir()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    test::Game game;
    test::TimedLog log;
    test::TestLoop loop;
    test::RecordingDialogs dialogs;
    test::RecordingPage page;
    Listening listening{game.paths, *game.settings};
    SyncBackupFrame frame;
};

TEST(SnapshotNames, FormAndValidity) {
    struct Case {
        const char* name;
        bool form, valid;
    };
    for (auto c : {Case{"20250131_235959", true, true}, Case{"20240229_000000", true, true},
                   Case{"20250229_000000", true, false}, Case{"20251301_000000", true, false},
                   Case{"20250131_240000", true, false}, Case{"20250131_235960", true, false},
                   Case{"20250100_120000", true, false}, Case{"20250131_235959x", false, false},
                   Case{"2025013_1235959", false, false}, Case{".20250131_235959", false, false}}) {
        EXPECT_EQ(has_snapshot_form(c.name), c.form) << c.name;
        EXPECT_EQ(is_snapshot_name(c.name), c.valid) << c.name;
    }
    EXPECT_EQ(_format_time("20250131_235959"), "2025-01-31 23:59:59");
    EXPECT_THROW(_format_time("2025-01-31"), std::invalid_argument);
    std::tm t{};
    t.tm_year = 125, t.tm_mon = 0, t.tm_mday = 31, t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 59;
    EXPECT_EQ(snapshot_name(t), "20250131_235959");
}

TEST(LocalBackups, ARunCopiesEveryAccountsFilesWithTheirTimes) {
    Backups b;
    write_file(b.game.saved("Ticked") / "Corvane.lua", "corvane");
    write_file(b.game.saved("Ticked") / "VarnelX.lua", "varnelx");
    write_file(b.game.saved("Other", "era") / "VarnelX.lua", "era varnelx");  // not ticked
    b.game.saved("Empty");
    b.game.select("Ticked");
    auto old_time =
        fs::last_write_time(b.game.saved("Ticked") / "Corvane.lua") - std::chrono::hours(48);
    fs::last_write_time(b.game.saved("Ticked") / "Corvane.lua", old_time);

    b.frame.backup_varnel_lua(false);
    auto names = b.snapshots();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(is_snapshot_name(names[0]));
    fs::path snapshot = b.frame.backupDir() / names[0];
    EXPECT_EQ(read_or_empty(snapshot / "retail" / "Ticked" / "Corvane.lua"), "corvane");
    EXPECT_EQ(read_or_empty(snapshot / "retail" / "Ticked" / "VarnelX.lua"), "varnelx");
    EXPECT_EQ(read_or_empty(snapshot / "era" / "Other" / "VarnelX.lua"), "era varnelx");
    EXPECT_FALSE(fs::exists(snapshot / "era" / "Other" / "Corvane.lua"));
    EXPECT_FALSE(fs::exists(snapshot / "retail" / "Empty"));
    EXPECT_EQ(fs::last_write_time(snapshot / "retail" / "Ticked" / "Corvane.lua"), old_time);
    EXPECT_EQ(b.log.count("开始备份"), 1u);
    EXPECT_TRUE(b.frame.backup_timer_pending());  // the next run is armed

    // The list refresh comes 100 ms later on the interface thread.
    EXPECT_EQ(b.page.refreshes, 0);
    ASSERT_TRUE(b.loop.run_until([&] { return b.page.refreshes == 1; }, 1000ms));
}

TEST(LocalBackups, WithoutAnyFileNoSnapshotIsMadeAndPruningStillRuns) {
    Backups b;
    fs::create_directories(b.frame.backupDir());
    for (int day = 1; day <= 31; ++day)
        fs::create_directory(b.frame.backupDir() / fmt::format("202001{:02}_120000", day));
    b.frame.backup_varnel_lua(false);
    EXPECT_EQ(b.snapshots().size(), 30u);
    EXPECT_FALSE(fs::exists(b.frame.backupDir() / "20200101_120000"));
    EXPECT_EQ(b.log.count("删除旧备份: 20200101_120000"), 1u);
}

TEST(LocalBackups, TheThirtyFirstSnapshotDropsTheOldestAndOddNamesStay) {
    Backups b;
    write_file(b.game.saved("WOW1") / "Corvane.lua", "x");
    fs::create_directories(b.frame.backupDir());
    for (int day = 1; day <= 29; ++day)  // 29 earlier runs, 30 with the run below
        fs::create_directory(b.frame.backupDir() / fmt::format("202001{:02}_120000", day));
    const std::vector<std::string> odd = {"20190101_000000x", ".staging-20190101_000000",
                                          "20191301_000000", "notes"};
    for (const auto& name : odd) fs::create_directory(b.frame.backupDir() / name);
    b.frame.backup_varnel_lua(false);
    EXPECT_EQ(b.log.count("删除旧备份"), 0u);
    EXPECT_EQ(b.snapshots().size(), 30u + odd.size());

    // The run's own snapshot goes again: a run within the same second would reuse its name, a
    // run a second later would add one more. Then 30 again, and a run makes 31.
    std::vector<std::string> made;
    for (const auto& name : b.snapshots())
        if (is_snapshot_name(name) && !name.starts_with("202001")) made.push_back(name);
    ASSERT_EQ(made.size(), 1u);
    fs::remove_all(b.frame.backupDir() / made.front());
    fs::create_directory(b.frame.backupDir() / "20200130_120000");  // one more, then a run
    b.frame.backup_varnel_lua(false);
    auto names = b.snapshots();
    EXPECT_EQ(names.size(), 30u + odd.size());
    EXPECT_FALSE(fs::exists(b.frame.backupDir() / "20200101_120000"));
    EXPECT_TRUE(fs::exists(b.frame.backupDir() / "20200102_120000"));
    for (const auto& name : odd) EXPECT_TRUE(fs::exists(b.frame.backupDir() / name)) << name;
}

TEST(LocalBackups, AutomaticRunsFollowTheSettingAndTheTimerKeepsGoing) {
    Backups b({"retail"}, {SYNC_HEALTH_CHECK_MS, 150ms});
    write_file(b.game.saved("WOW1") / "Corvane.lua", "x");
    b.game.settings->update([](settings::Record& r) { r["auto_backup"] = false; });
    b.frame.backup_varnel_lua(true);  // skipped, but re-armed
    EXPECT_TRUE(b.snapshots().empty());
    EXPECT_TRUE(b.frame.backup_timer_pending());
    std::this_thread::sleep_for(500ms);  // a few more skipped runs on the timer thread
    EXPECT_TRUE(b.snapshots().empty());
    EXPECT_EQ(b.log.count("开始备份"), 0u);

    b.game.settings->update([](settings::Record& r) { r["auto_backup"] = true; });
    EXPECT_TRUE(test::eventually([&] { return b.snapshots().size() == 1; }, 2000ms));
    b.frame.cancel_backup_timer();
    EXPECT_FALSE(b.frame.backup_timer_pending());

    // A manual run copies whatever the setting, shows its dialog and refreshes the list.
    b.game.settings->update([](settings::Record& r) { r["auto_backup"] = false; });
    std::this_thread::sleep_for(1100ms);  // a new second, a new snapshot
    b.frame.manual_backup();
    EXPECT_EQ(b.snapshots().size(), 2u);
    ASSERT_FALSE(b.dialogs.shown.empty());
    EXPECT_EQ(b.dialogs.shown.back().title, "备份完成");
    EXPECT_EQ(b.dialogs.shown.back().message, "手动备份已成功完成");
    EXPECT_GE(b.page.refreshes, 1);
    EXPECT_TRUE(b.frame.backup_timer_pending());
}

// The automatic backup is on unless the setting says otherwise, also when the key is missing.
TEST(LocalBackups, AnAutomaticRunWithoutTheSettingBacksUp) {
    Backups b({"retail"}, {SYNC_HEALTH_CHECK_MS, 10min});
    write_file(b.game.saved("WOW1") / "Corvane.lua", "x");
    b.game.settings->update([](settings::Record& r) { r.erase("auto_backup"); });
    b.frame.backup_varnel_lua(true);
    EXPECT_EQ(b.snapshots().size(), 1u);
    b.frame.cancel_backup_timer();
}

// A manual run says success only when everything was copied. One bad entry is skipped and
// reported while the rest is backed up; a run that cannot start copies nothing. Every run
// re-arms the timer.
TEST(LocalBackups, AManualRunReportsWhatItCouldNotCopyAndBacksUpTheRest) {
    struct Case {
        const char* label;
        std::function<void(Backups&)> damage;
        std::vector<std::string> copied;  // account/file in the snapshot
        std::size_t failures;             // "备份失败: " lines logged
    } cases[] = {
        {"nothing wrong",
         [](Backups&) {},
         {"A/Corvane.lua", "A/VarnelX.lua", "B/Corvane.lua", "C/VarnelX.lua"},
         0},
        {"a folder where a saved-variables file belongs",
         [](Backups& b) {
             fs::remove(b.game.saved("A") / "VarnelX.lua");
             fs::create_directories(b.game.saved("A") / "VarnelX.lua" / "inside");
         },
         {"A/Corvane.lua", "B/Corvane.lua", "C/VarnelX.lua"},
         1},
        {"two bad entries in two accounts",
         [](Backups& b) {
             fs::remove(b.game.saved("A") / "Corvane.lua");
             fs::create_directories(b.game.saved("A") / "Corvane.lua");
             fs::remove(b.game.saved("C") / "VarnelX.lua");
             fs::create_directories(b.game.saved("C") / "VarnelX.lua");
         },
         {"A/VarnelX.lua", "B/Corvane.lua"},
         2},
        {"the backup folder is a file",
         [](Backups& b) { write_file(b.frame.backupDir(), "not a folder"); },
         {},
         1},
        {"the game's account folder cannot be listed",
         [](Backups& b) { fs::remove_all(b.game.record().wtfPath); },
         {},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Backups b({"retail"});
        write_file(b.game.saved("A") / "Corvane.lua", "a corvane");
        write_file(b.game.saved("A") / "VarnelX.lua", "a varnelx");
        write_file(b.game.saved("B") / "Corvane.lua", "b corvane");
        write_file(b.game.saved("C") / "VarnelX.lua", "c varnelx");
        c.damage(b);
        b.frame.manual_backup();

        std::vector<std::string> copied;
        if (fs::is_directory(b.frame.backupDir()))
            for (const auto& name : b.snapshots())
                for (const auto& e :
                     fs::recursive_directory_iterator(b.frame.backupDir() / name / "retail"))
                    if (e.is_regular_file())
                        copied.push_back(e.path().parent_path().filename().string() + "/" +
                                         e.path().filename().string());
        std::sort(copied.begin(), copied.end());
        EXPECT_EQ(copied, c.copied);
        EXPECT_EQ(b.log.count("备份失败: "), c.failures);
        ASSERT_EQ(b.dialogs.shown.size(), 1u);
        if (c.failures == 0) {
            EXPECT_EQ(b.dialogs.shown[0].title, "备份完成");
            EXPECT_EQ(b.dialogs.shown[0].message, "手动备份已成功完成");
        } else {
            EXPECT_EQ(b.dialogs.shown[0].title, "备份失败");
            EXPECT_TRUE(b.dialogs.shown[0].message.starts_with("错误信息："))
                << b.dialogs.shown[0].message;
            const auto lines = std::count(b.dialogs.shown[0].message.begin(),
                                          b.dialogs.shown[0].message.end(), '\n') +
                               1;
            EXPECT_EQ(static_cast<std::size_t>(lines), c.failures) << b.dialogs.shown[0].message;
        }
        if (fs::is_regular_file(b.frame.backupDir())) {
            EXPECT_EQ(read_or_empty(b.frame.backupDir()), "not a folder");
        }
        EXPECT_TRUE(b.frame.backup_timer_pending());
    }
}

struct Restore : Backups {
    Restore() {
        write_file(game.saved("WOW1") / "Corvane.lua", test::corvane_source(1));
        write_file(game.saved("WOW1") / "VarnelX.lua", "old varnelx");
        game.select("WOW1");
        snapshot = frame.backupDir() / "20250131_235959";
        write_file(snapshot / "retail" / "WOW1" / "Corvane.lua", test::corvane_source(9));
        write_file(snapshot / "retail" / "WOW1" / "VarnelX.lua", "restored varnelx");
        write_file(snapshot / "retail" / "Missing" / "Corvane.lua", "no such account");
        write_file(snapshot / "classic" / "WOW1" / "Corvane.lua", "flavour not configured");
        fs::last_write_time(snapshot / "retail" / "WOW1" / "VarnelX.lua", stamp);
    }
    fs::path snapshot;
    fs::file_time_type stamp = fs::file_time_type::clock::now() - std::chrono::hours(100);
};

TEST(LocalBackups, ARestoreCancelledAtTheQuestionChangesNothing) {
    Restore r;
    r.frame.start_monitor(false);
    auto registration = r.listening._get_registration("retail", "WOW1");
    r.dialogs.answer = false;
    r.frame._restore_backup("20250131_235959");
    ASSERT_EQ(r.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.dialogs.shown[0].title, "确认还原配置文件");
    EXPECT_EQ(
        r.dialogs.shown[0].message,
        "即将还原2025-01-31 23:59:59的VarnelX和Corvane配置文件！（包括无限服、正式服、熊猫人、"
        "时光服、燃烧的远征、经典旧世的所有子账号）\n还原前需要退出魔兽世界！确定还原配置文件吗？");
    EXPECT_EQ(r.listening._get_registration("retail", "WOW1"), registration);
    EXPECT_EQ(read_or_empty(r.game.saved("WOW1") / "VarnelX.lua"), "old varnelx");
}

TEST(LocalBackups, ARestoreWithSyncOnRestartsTheWatchers) {
    Restore r;
    r.frame.start_monitor(false);
    ASSERT_TRUE(r.listening.wait_idle(3000ms));
    auto before = r.listening._get_registration("retail", "WOW1");
    r.frame._restore_backup("20250131_235959");
    EXPECT_EQ(read_or_empty(r.game.saved("WOW1") / "VarnelX.lua"), "restored varnelx");
    EXPECT_EQ(read_or_empty(r.game.saved("WOW1") / "Corvane.lua"), test::corvane_source(9));
    // Compared as read back: some systems keep file times at a coarser step than the clock.
    EXPECT_EQ(fs::last_write_time(r.game.saved("WOW1") / "VarnelX.lua"),
              fs::last_write_time(r.snapshot / "retail" / "WOW1" / "VarnelX.lua"));
    EXPECT_LT(fs::last_write_time(r.game.saved("WOW1") / "VarnelX.lua"),
              r.stamp + std::chrono::seconds(2));
    EXPECT_FALSE(fs::exists(r.game.record().wtfPath / "Missing"));
    auto after = r.listening._get_registration("retail", "WOW1");
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_TRUE(before->handler->cancelled());
    EXPECT_TRUE(r.frame.sync_health_check_armed());
    EXPECT_EQ(r.log.count("已停止所有文件监听"), 1u);
    EXPECT_EQ(r.log.count("已重新启动文件监听"), 1u);
    EXPECT_EQ(r.dialogs.shown.back().title, "还原完成");
    EXPECT_EQ(r.dialogs.shown.back().message, "成功还原VarnelX和Corvane的配置文件！");
    // The restarted watcher syncs the restored source.
    EXPECT_TRUE(test::eventually([&] {
        return read_or_empty(r.game.save_path() / "WOW1.lua").find("[\"level\"] = 9,") !=
               std::string::npos;
    }));
}

TEST(LocalBackups, ARestoreWithSyncOffLeavesWatchersRunningAndFlagsAlone) {
    Restore r;
    r.frame._restore_backup("20250131_235959");
    EXPECT_TRUE(r.listening._get_registration("retail", "WOW1"));
    EXPECT_EQ(r.frame.sync_state_text(), "同步未开启");
    EXPECT_FALSE(r.frame.sync_health_check_armed());
}

TEST(LocalBackups, AFailedRestoreListensAgainAndSaysSo) {
    Restore r;
    r.frame.start_monitor(false);
    fs::remove_all(r.snapshot);  // deleted after the list was drawn
    r.frame._restore_backup("20250131_235959");
    EXPECT_EQ(r.log.count("还原失败后已恢复监听: "), 1u);
    EXPECT_EQ(r.log.count("还原失败: "), 1u);
    EXPECT_TRUE(r.listening._get_registration("retail", "WOW1"));
    EXPECT_TRUE(r.frame.sync_health_check_armed());
    ASSERT_EQ(r.dialogs.shown.back().title, "还原失败");
    EXPECT_EQ(r.dialogs.shown.back().message.rfind("错误信息：", 0), 0u);
    EXPECT_TRUE(r.dialogs.shown.back().message.ends_with("\n可能部分文件已还原，请检查日志！"));

    // A name that is no snapshot never becomes a path.
    r.dialogs.shown.clear();
    r.frame._restore_backup("../../WTF");
    ASSERT_EQ(r.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.dialogs.shown[0].title, "还原失败");
}

// When listening cannot be restored either, the log says that, not that it was restored.
TEST(LocalBackups, AFailedRestoreWhoseListeningFailsTooSaysSo) {
    Restore r;  // nothing watches the folders removed below
    fs::remove_all(r.snapshot);
    fs::remove_all(r.game.saved("WOW1").parent_path().parent_path());  // the WTF folder
    r.frame._restore_backup("20250131_235959");
    EXPECT_EQ(r.log.count("还原失败后恢复监听失败: "), 1u);
    EXPECT_EQ(r.log.count("还原失败后已恢复监听: "), 0u);
    EXPECT_EQ(r.log.count("还原失败: "), 1u);
    ASSERT_FALSE(r.dialogs.shown.empty());
    EXPECT_EQ(r.dialogs.shown.back().title, "还原失败");
}

}  // namespace
}  // namespace varnel::sync

// The test sleeper is built for Linux only.
#ifdef VARNEL_SLEEPER
namespace varnel::sync {
namespace {

// The game runs when a process was started from the configured folder's game executable: a
// copy of the test sleeper installed there under the game's name.
struct RunningGame : Restore {
    RunningGame() {
        fs::path executable = game.record().addonPath.parent_path().parent_path() /
                              std::string(addons::game_executable_name("retail"));
        fs::remove(executable);
        fs::copy_file(VARNEL_SLEEPER, executable);
        child = std::make_unique<test::ChildProcess>(executable, std::vector<std::string>{"60"});
        EXPECT_TRUE(test::eventually([&] { return !running_games(game.paths).empty(); }));
    }
    std::unique_ptr<test::ChildProcess> child;
};

TEST(GameRunning, OnlyTheConfiguredInstallationsGameCounts) {
    Backups b;
    EXPECT_TRUE(running_games(b.game.paths).empty());
    // The same program elsewhere is not the game.
    fs::path elsewhere = b.game.dir / "Other" / std::string(addons::game_executable_name("retail"));
    fs::create_directories(elsewhere.parent_path());
    fs::copy_file(VARNEL_SLEEPER, elsewhere);
    test::ChildProcess other(elsewhere, {"60"});
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(running_games(b.game.paths).empty());

    RunningGame r;
    EXPECT_EQ(running_games(r.game.paths), std::vector<std::string>{"retail"});
    r.child->kill();
    EXPECT_TRUE(test::eventually([&] { return running_games(r.game.paths).empty(); }));
}

TEST(GameRunning, ARestoreWarnsFirstAndTheWarningCanStopIt) {
    struct Case {
        bool go_on;
        std::size_t questions;
        std::string varnelx;
    } cases[] = {{false, 1, "old varnelx"}, {true, 2, "restored varnelx"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.go_on);
        RunningGame r;
        r.frame.start_monitor(false);
        r.dialogs.answers = {c.go_on, true};
        r.frame._restore_backup("20250131_235959");
        ASSERT_GE(r.dialogs.shown.size(), 1u);
        EXPECT_EQ(r.dialogs.shown[0].title, "魔兽世界正在运行");
        EXPECT_EQ(r.dialogs.shown[0].message,
                  "检测到正式服正在运行。游戏保存或退出时会覆盖还原的配置文件！\n仍要继续还原吗？");
        EXPECT_EQ(r.dialogs.questions.size(), c.questions);
        if (c.go_on) {
            EXPECT_EQ(r.dialogs.shown[1].title, "确认还原配置文件");
        }
        EXPECT_EQ(read_or_empty(r.game.saved("WOW1") / "VarnelX.lua"), c.varnelx);
        EXPECT_TRUE(r.listening._get_registration("retail", "WOW1"));
    }
}

}  // namespace
}  // namespace varnel::sync
#endif  // VARNEL_SLEEPER
