// The sync engine on real folders with real watchers: debouncing, the event filter, stable
// reads and retries, cancellation, and the registry's repair pass.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/wine.h"
#include "sync/extract.h"
#include "sync/file_handler.h"
#include "sync/listening.h"
#include "sync_fixture.h"

namespace varnel::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::corvane_source;
using test::eventually;
using test::read_or_empty;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kSaved = "中的代码片段已提取并保存到文件";

struct Engine {
    test::Game game;
    test::TimedLog log;
    Listening listening{game.paths, *game.settings};
    fs::path account_file(const std::string& account = "WOW1") const {
        return game.save_path() / (account + ".lua");
    }
};

TEST(SyncEngine, FiveEventsTwoTenthsApartGiveOneRunAfterTheLast) {
    Engine e;
    e.game.select("WOW1");
    fs::path source = e.game.source("WOW1");
    e.listening.Listen("retail", "WOW1");  // no source yet: no first sync
    ASSERT_TRUE(e.listening._get_registration("retail", "WOW1"));

    Clock::time_point last;
    for (int i = 1; i <= 5; ++i) {
        test::write_file(source, corvane_source(i));
        last = Clock::now();
        if (i < 5) std::this_thread::sleep_for(200ms);
    }
    // Nothing runs during the burst or within the debounce after it.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(e.log.count(kSaved), 0u);
    EXPECT_FALSE(fs::exists(e.account_file()));

    ASSERT_TRUE(eventually([&] { return e.log.count(kSaved) == 1; }, 3000ms));
    auto saved_at = e.log.matching(kSaved).front().at;
    // The run starts 0.75 s after the last event and reads for 0.2 s. The log's clock and the
    // timers' may differ by a few milliseconds; a run timed from the fourth event would be
    // 0.2 s early, which the bound still catches.
    EXPECT_GE(saved_at - last, 900ms);
    EXPECT_LT(saved_at - last, 2500ms);
    ASSERT_TRUE(e.listening.wait_idle(3000ms));
    EXPECT_EQ(e.log.count(kSaved), 1u);
    EXPECT_EQ(read_or_empty(e.account_file()), account_data_text(corvane_source(5), "WOW1"));
    EXPECT_NE(read_or_empty(e.game.save_path() / "CorvaneDB.toc").find("\n\nWOW1.lua"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(e.game.save_path() / "CorvaneDB.lua"));
}

TEST(SyncEngine, OnlyFilesNamedCorvaneLuaCount) {
    Engine e;
    e.game.select("WOW1");
    fs::path saved = e.game.saved("WOW1");
    test::write_file(saved / "Corvane.lua", corvane_source(1));
    e.listening.Listen("retail", "WOW1");  // the source exists: synced at once
    ASSERT_TRUE(eventually([&] { return e.log.count(kSaved) == 1; }));
    EXPECT_EQ(e.log.count("已开始监听 retail WOW1"), 1u);
    ASSERT_TRUE(e.listening.wait_idle(3000ms));

    // None of these asks for a run.
    fs::remove(saved / "Corvane.lua");
    test::write_file(saved / "Corvane.lua.bak", corvane_source(2));
    test::write_file(saved / "VarnelX.lua", "x");
    fs::create_directory(saved / "Corvane.lua");
    fs::remove(saved / "Corvane.lua");
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(e.log.count(kSaved), 1u);
    EXPECT_EQ(e.log.count("账号同步"), 0u);  // no failure either: nothing ran

    // Upper case counts, and the run reads the file the event named.
    test::write_file(saved / "CORVANE.LUA", corvane_source(3));
    ASSERT_TRUE(eventually([&] { return e.log.count(kSaved) == 2; }));
    EXPECT_EQ(read_or_empty(e.account_file()), account_data_text(corvane_source(3), "WOW1"));
}

TEST(SyncEngine, ARenameOntoCorvaneLuaCountsByItsDestination) {
    Engine e;
    e.game.select("WOW1");
    fs::path saved = e.game.saved("WOW1");
    e.listening.Listen("retail", "WOW1");
    test::write_file(saved / "Corvane.lua.tmp", corvane_source(7));
    std::this_thread::sleep_for(1000ms);  // the .tmp write alone asked for nothing
    EXPECT_EQ(e.log.count(kSaved), 0u);
    fs::rename(saved / "Corvane.lua.tmp", saved / "Corvane.lua");
    ASSERT_TRUE(eventually([&] { return e.log.count(kSaved) == 1; }));
    EXPECT_NE(e.log.matching(kSaved).front().text.find(fs::path(saved / "Corvane.lua").string()),
              std::string::npos);
    EXPECT_EQ(read_or_empty(e.account_file()), account_data_text(corvane_source(7), "WOW1"));
}

TEST(SyncEngine, ASourceThatGrowsDuringTheReadFailsTheAttempt) {
    test::Game game;
    fs::path source = game.source("WOW1");
    test::write_file(source, corvane_source(1));
    std::thread writer([&] {
        std::this_thread::sleep_for(80ms);  // inside the 0.2 s between the two signatures
        std::ofstream(source, std::ios::binary | std::ios::app) << "-- more\n";
    });
    try {
        _read_stable_lines(source);
        ADD_FAILURE() << "the growing source was accepted";
    } catch (const SourceReadError& error) {
        EXPECT_STREQ(error.what(), "Corvane.lua仍在写入，稍后重试");
    }
    writer.join();
    auto stable = _read_stable_lines(source);
    EXPECT_EQ(stable.text, corvane_source(1) + "-- more\n");
    EXPECT_EQ(stable.signature, GetFileSignature(source));
    EXPECT_THROW(_read_stable_lines(game.saved("WOW1") / "absent.lua"), fs::filesystem_error);
}

TEST(SyncEngine, FourFailedAttemptsGiveThreeWarningsAndOneErrorAndKeepTheOutput) {
    Engine e;
    e.game.select("WOW1");
    fs::path source = e.game.source("WOW1");
    test::write_file(source, corvane_source(1));
    e.listening.Listen("retail", "WOW1");
    ASSERT_TRUE(eventually([&] { return e.log.count(kSaved) == 1; }));
    ASSERT_TRUE(e.listening.wait_idle(3000ms));
    const std::string before = read_or_empty(e.account_file());
    const std::string toc_before = read_or_empty(e.game.save_path() / "CorvaneDB.toc");

    test::write_file(source, "[\"Money\"] = {\n\xff\xfe\n}\n");  // not UTF-8: every attempt fails
    ASSERT_TRUE(eventually([&] { return e.log.count("账号同步失败，等待下次事件或健康检查") == 1; },
                           8000ms));
    auto warnings = e.log.matching("账号同步暂时失败，将重试");
    ASSERT_EQ(warnings.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        EXPECT_NE(warnings[n].text.find(fmt::format("({}/4): retail/WOW1, reason=文件事件", n + 1)),
                  std::string::npos)
            << warnings[n].text;
        EXPECT_EQ(warnings[n].level, log::Level::Warning);
    }
    // Each attempt reads for 0.2 s; the waits before attempts 2, 3 and 4 are 0.25, 0.75, 1.5 s.
    auto error = e.log.matching("账号同步失败，等待下次事件或健康检查").front();
    EXPECT_EQ(error.level, log::Level::Error);
    EXPECT_NE(error.text.find("retail/WOW1, reason=文件事件, error=Corvane.lua不是有效的UTF-8文本"),
              std::string::npos);
    EXPECT_GE(warnings[1].at - warnings[0].at, 440ms);
    EXPECT_GE(warnings[2].at - warnings[1].at, 940ms);
    EXPECT_GE(error.at - warnings[2].at, 1690ms);
    EXPECT_LT(error.at - warnings[2].at, 3500ms);
    EXPECT_EQ(read_or_empty(e.account_file()), before);
    EXPECT_EQ(read_or_empty(e.game.save_path() / "CorvaneDB.toc"), toc_before);
    EXPECT_EQ(e.log.count(kSaved), 1u);

    // The next event tries again.
    test::write_file(source, corvane_source(2));
    ASSERT_TRUE(eventually([&] { return e.log.count(kSaved) == 2; }));
    EXPECT_EQ(read_or_empty(e.account_file()), account_data_text(corvane_source(2), "WOW1"));
}

TEST(SyncEngine, CancellingWhileTheDebounceIsPendingWritesAndLogsNothing) {
    test::Game game;
    test::TimedLog log;
    game.select("WOW1");
    fs::path source = game.source("WOW1");
    test::write_file(source, corvane_source(1));
    auto accounts = std::make_shared<VarnelAccounts>(game.paths, *game.settings);
    auto tracker = std::make_shared<RunTracker>();
    auto handler = std::make_shared<FileHandler>("WOW1", game.save_path(), "retail", source,
                                                 accounts, tracker);
    handler->request_sync();
    auto generation = handler->generation();
    handler->cancel();
    EXPECT_GT(handler->generation(), generation);
    EXPECT_TRUE(tracker->wait_idle(500ms));  // the pending call was dropped, not run
    std::this_thread::sleep_for(1000ms);
    EXPECT_FALSE(fs::exists(game.save_path() / "WOW1.lua"));
    EXPECT_FALSE(fs::exists(game.save_path() / "CorvaneDB.toc"));
    EXPECT_EQ(log.size(), 0u);
    // A cancelled handler takes no more requests.
    handler->request_sync(source, "文件事件", true);
    EXPECT_TRUE(tracker->wait_idle(500ms));
    EXPECT_FALSE(fs::exists(game.save_path() / "WOW1.lua"));
    EXPECT_THROW(handler->process_file(source), SyncCancelled);
}

// A handler outside the registry, with its own timing.
struct LoneHandler {
    explicit LoneHandler(const FileHandler::Timing& timing) {
        game.select("WOW1");
        source = game.source("WOW1");
        handler = std::make_shared<FileHandler>(
            "WOW1", game.save_path(), "retail", source,
            std::make_shared<VarnelAccounts>(game.paths, *game.settings), tracker, timing);
    }
    ~LoneHandler() {
        handler->cancel();
        tracker->wait_idle(5000ms);
    }
    test::Game game;
    test::TimedLog log;
    fs::path source;
    std::shared_ptr<RunTracker> tracker = std::make_shared<RunTracker>();
    std::shared_ptr<FileHandler> handler;
};

FileHandler::Timing quick_retries(Seconds read, Seconds wait) {
    FileHandler::Timing timing;
    timing.debounce = Seconds{0};
    timing.stable_read = read;
    timing.retry_delays = {Seconds{0}, wait, wait, wait};
    return timing;
}

TEST(SyncEngine, CancellingDuringTheStableReadStopsBeforeWriting) {
    // The first attempt fails because the source grows during its read; the second starts at
    // once and reads for 1 s. The cancel lands inside that read: the run is known to be there.
    LoneHandler h(quick_retries(Seconds{1.0}, Seconds{0}));
    test::write_file(h.source, corvane_source(1));
    h.handler->request_sync(h.source, "监听启动", true);
    std::thread writer([&] {
        std::this_thread::sleep_for(300ms);
        std::ofstream(h.source, std::ios::binary | std::ios::app) << "-- more\n";
    });
    writer.join();
    ASSERT_TRUE(
        eventually([&] { return h.log.count("账号同步暂时失败，将重试(1/4)") == 1; }, 5000ms));
    h.handler->cancel();
    EXPECT_TRUE(h.tracker->wait_idle(400ms));  // the 1 s read was cut short
    std::this_thread::sleep_for(1200ms);
    EXPECT_FALSE(fs::exists(h.game.save_path() / "WOW1.lua"));
    EXPECT_EQ(h.log.count(kSaved), 0u);
    EXPECT_EQ(h.log.count("账号同步"), 1u);  // that one warning: no further attempt, no error
}

TEST(SyncEngine, ARequestDuringTheWaitBeforeARetryTakesOverAndTheOlderRunStops) {
    LoneHandler h(quick_retries(Seconds{0.05}, Seconds{1.0}));
    test::write_file(h.source, "[\"Money\"] = {\n\xff\xfe\n}\n");  // the first attempt fails
    h.handler->request_sync(h.source, "文件事件", true);
    ASSERT_TRUE(
        eventually([&] { return h.log.count("账号同步暂时失败，将重试(1/4)") == 1; }, 5000ms));
    // The older run now waits 1 s before its second attempt; a new event comes meanwhile.
    test::write_file(h.source, corvane_source(2));
    h.handler->request_sync(h.source, "文件事件", true);
    ASSERT_TRUE(h.tracker->wait_idle(5000ms));
    // One save, by the newer run; the older one ended without another attempt.
    EXPECT_EQ(h.log.count(kSaved), 1u);
    EXPECT_EQ(h.log.count("账号同步"), 1u);
    EXPECT_EQ(read_or_empty(h.game.save_path() / "WOW1.lua"),
              account_data_text(corvane_source(2), "WOW1"));
}

TEST(SyncEngine, AttemptsOfOneHandlerTakeTurns) {
    LoneHandler h(quick_retries(Seconds{0.4}, Seconds{0}));
    test::write_file(h.source, corvane_source(3));
    std::thread other([&] { h.handler->process_file(h.source); });
    h.handler->process_file(h.source);
    other.join();
    auto saved = h.log.matching(kSaved);
    ASSERT_EQ(saved.size(), 2u);
    // The second attempt read for its own 0.4 s after the first had written.
    auto apart = saved[1].at - saved[0].at;
    EXPECT_GE(apart, 390ms);
    EXPECT_EQ(read_or_empty(h.game.save_path() / "WOW1.lua"),
              account_data_text(corvane_source(3), "WOW1"));
}

#ifdef __linux__
TEST(SyncEngine, ASourceThatReadsOtherThanItsSizeFailsTheAttempt) {
    // The system reports a size of 0 for this file while reading it gives its bytes, and its
    // signature does not change: only the count of the bytes read tells.
    const fs::path file = "/proc/self/cmdline";
    ASSERT_EQ(GetFileSignature(file), GetFileSignature(file));
    ASSERT_EQ(GetFileSignature(file).size, 0u);
    try {
        _read_stable_lines(file, Seconds{0});
        ADD_FAILURE() << "a read of another length than the size was accepted";
    } catch (const SourceReadError& error) {
        EXPECT_STREQ(error.what(), "Corvane.lua仍在写入，稍后重试");
    }
}
#endif

TEST(SyncEngine, ASecondListenReplacesTheFirstRegistration) {
    Engine e;
    e.game.select("WOW1");
    fs::path source = e.game.source("WOW1");
    e.listening.Listen("retail", "WOW1");
    auto first = e.listening._get_registration("retail", "WOW1");
    e.listening.Listen("retail", "WOW1");
    auto second = e.listening._get_registration("retail", "WOW1");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->handler->cancelled());
    EXPECT_FALSE(first->observer->is_alive());
    EXPECT_TRUE(second->observer->is_alive());
    EXPECT_EQ(e.listening.registered_pairs().size(), 1u);
    EXPECT_EQ(e.log.count("已停止监听 retail WOW1"), 1u);

    // Without a SavedVariables folder, or for a flavour not in pathTbl: no watcher, no error.
    fs::create_directories(e.game.record().wtfPath / "NoSaved");
    e.listening.Listen("retail", "NoSaved");
    e.listening.Listen("classic", "WOW1");
    EXPECT_EQ(e.listening.registered_pairs().size(), 1u);

    test::write_file(source, corvane_source(4));
    ASSERT_TRUE(eventually([&] { return e.log.count(kSaved) == 1; }));
    ASSERT_TRUE(e.listening.wait_idle(3000ms));
    EXPECT_EQ(e.log.count(kSaved), 1u);  // the replaced handler wrote nothing

    e.listening.StopListenAll();
    EXPECT_TRUE(e.listening.registered_pairs().empty());
    EXPECT_EQ(e.log.count("所有文件监听已停止"), 1u);
}

TEST(SyncEngine, RepairPassRebuildsMissingAndDeadWatchersAndCatchesMissedChanges) {
    Engine e;
    for (auto name : {"WOW1", "WOW2"}) {
        e.game.select(name);
        test::write_file(e.game.source(name), corvane_source(1));
    }
    e.listening.ListenAll();
    ASSERT_TRUE(eventually([&] { return e.log.count(kSaved) == 2; }));
    ASSERT_TRUE(e.listening.wait_idle(3000ms));

    // Nothing to do: no log line, no run.
    auto records = e.log.size();
    e.listening.RepairAll();
    EXPECT_TRUE(e.listening.wait_idle(3000ms));
    EXPECT_EQ(e.log.size(), records);

    // An account data file deleted by hand.
    fs::remove(e.account_file("WOW1"));
    e.listening.RepairAll();
    EXPECT_EQ(e.log.count("检测到可能遗漏的文件变化，正在补充同步: retail/WOW1"), 1u);
    ASSERT_TRUE(eventually([&] { return fs::exists(e.account_file("WOW1")); }));

    // A watcher whose folder was replaced has lost its thread (where the system keeps a
    // removed folder while it is watched, the thread is ended directly).
    auto old = e.listening._get_registration("retail", "WOW2");
    if (!test::removed_folders_vanish_while_open()) old->observer->stop();
    fs::remove_all(e.game.saved("WOW2"));
    ASSERT_TRUE(eventually([&] { return !old->observer->is_alive(); }));
    test::write_file(e.game.source("WOW2"), corvane_source(2));
    e.listening.RepairAll();
    EXPECT_EQ(e.log.count("检测到监听线程已停止，正在自动重建: retail/WOW2"), 1u);
    auto rebuilt = e.listening._get_registration("retail", "WOW2");
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, old);
    ASSERT_TRUE(eventually([&] {
        return read_or_empty(e.account_file("WOW2")) ==
               account_data_text(corvane_source(2), "WOW2");
    }));

    // A newly ticked account gets a watcher; an unticked one loses it.
    e.game.select("WOW3");
    e.game.saved("WOW3");
    e.game.select("WOW1", false);
    e.listening.RepairAll();
    EXPECT_EQ(e.log.count("检测到账号缺少监听器，正在补建: retail/WOW3"), 1u);
    EXPECT_TRUE(e.listening._get_registration("retail", "WOW3"));
    EXPECT_FALSE(e.listening._get_registration("retail", "WOW1"));
}

// A source that holds none of the blocks (empty, truncated, or a table without the keys) keeps
// the account's last data file and says so; the next real save is synced again.
TEST(SyncEngine, ASourceWithoutAnyBlockKeepsTheLastDataFile) {
    const std::string sources[] = {"", "Corvane = {\n", "Corvane = {\n  [\"other\"] = 1,\n}\n"};
    for (const auto& empty : sources) {
        SCOPED_TRACE(empty);
        Engine e;
        e.game.select("WOW1");
        fs::path source = e.game.source("WOW1");
        test::write_file(source, corvane_source(1));
        e.listening.Listen("retail", "WOW1");
        ASSERT_TRUE(eventually([&] { return e.log.count(kSaved) == 1; }));
        ASSERT_TRUE(e.listening.wait_idle(3000ms));
        const std::string before = read_or_empty(e.account_file());
        ASSERT_NE(before, kAccountFileHeader);

        test::write_file(source, empty);
        ASSERT_TRUE(eventually(
            [&] {
                return e.log.count("Corvane.lua中没有角色数据，保留原有数据文件: retail/WOW1") == 1;
            },
            3000ms));
        ASSERT_TRUE(e.listening.wait_idle(3000ms));
        EXPECT_EQ(read_or_empty(e.account_file()), before);
        EXPECT_EQ(e.log.count(kSaved), 1u);

        test::write_file(source, corvane_source(2));
        ASSERT_TRUE(eventually([&] { return e.log.count(kSaved) == 2; }));
        EXPECT_EQ(read_or_empty(e.account_file()), account_data_text(corvane_source(2), "WOW1"));
    }
}

}  // namespace
}  // namespace varnel::sync
