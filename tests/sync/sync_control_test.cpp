// The sync controller: start, stop, the repair-pass timer, and the account choice.
#include <gtest/gtest.h>
#ifdef __linux__
#include "support/write_counter.h"
#endif

#include <map>

#include "support/test_loop.h"
#include "support/wine.h"
#include "sync/extract.h"
#include "sync/sync_backup_frame.h"
#include "sync_fixture.h"
#include "ui_recorder.h"

namespace varnel::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::corvane_source;
using test::eventually;
using test::read_or_empty;

struct Control {
    explicit Control(std::vector<std::string> flavours = {"retail"},
                     SyncBackupFrame::Options options = {})
        : game(std::move(flavours)),
          frame(page, dialogs, loop, game.paths, *game.settings, listening, game.dir.path(),
                options) {}
    test::Game game;
    test::TimedLog log;
    test::TestLoop loop;
    test::RecordingDialogs dialogs;
    test::RecordingPage page;
    Listening listening{game.paths, *game.settings};
    SyncBackupFrame frame;
};

TEST(SyncControl, StartWithoutATickedAccountOnlyComplainsOnAClick) {
    Control c;
    c.frame.start_monitor(false);
    EXPECT_TRUE(c.dialogs.shown.empty());
    EXPECT_FALSE(c.frame._sync_requested);
    c.frame.start_monitor();
    ASSERT_EQ(c.dialogs.shown.size(), 1u);
    EXPECT_EQ(c.dialogs.shown[0].title, "开始同步失败");
    EXPECT_EQ(c.dialogs.shown[0].message, "你需要在\"同步账号设置\"中勾选账号！");
    EXPECT_EQ(c.frame.sync_state_text(), "同步未开启");
    EXPECT_FALSE(c.frame.sync_health_check_armed());
}

TEST(SyncControl, StartWatchesTickedAccountsAndStopRemovesTheDataAddon) {
    Control c;
    c.game.select("WOW1");
    test::write_file(c.game.source("WOW1"), corvane_source(1));
    c.game.select("Vanished");  // ticked, folder gone: sync still starts
    c.frame.start_monitor();
    EXPECT_TRUE(c.dialogs.shown.empty());
    EXPECT_EQ(c.frame.sync_state_text(), "同步已开启");
    EXPECT_TRUE(c.frame.sync_health_check_armed());
    EXPECT_EQ(c.page.start_text, "同步已开启");
    EXPECT_FALSE(c.page.start_enabled);
    EXPECT_TRUE(c.page.stop_enabled);
    EXPECT_EQ(c.log.count("数据同步已开启"), 1u);
    EXPECT_EQ(c.listening.registered_pairs(), (std::vector<AccountPair>{{"retail", "WOW1"}}));
    fs::path account_file = c.game.save_path() / "WOW1.lua";
    ASSERT_TRUE(eventually([&] { return fs::exists(account_file); }));

    // A second start restarts everything.
    auto before = c.listening._get_registration("retail", "WOW1");
    c.frame.start_monitor();
    EXPECT_NE(c.listening._get_registration("retail", "WOW1"), before);
    ASSERT_TRUE(c.listening.wait_idle(3000ms));

    c.frame.stop_monitor();
    EXPECT_EQ(c.frame.sync_state_text(), "同步未开启");
    EXPECT_FALSE(c.frame.sync_health_check_armed());
    EXPECT_TRUE(c.listening.registered_pairs().empty());
    EXPECT_FALSE(fs::exists(c.game.save_path()));
    EXPECT_EQ(c.page.start_text, "开启同步");
    EXPECT_TRUE(c.page.start_enabled);
    EXPECT_FALSE(c.page.stop_enabled);
    EXPECT_EQ(c.log.count("数据同步已停止"), 1u);
}

TEST(SyncControl, AFailedStartStaysRequestedAndStopsEveryWatcher) {
    Control c({"retail", "era"});
    c.game.select("WOW1");
    c.game.saved("WOW1");
    fs::remove_all(c.game.record("era").wtfPath);  // ListenAll cannot list era's accounts
    c.frame.start_monitor(false);
    EXPECT_TRUE(c.dialogs.shown.empty());
    EXPECT_EQ(c.frame.sync_state_text(), "正在开启同步…");
    EXPECT_EQ(c.log.count("开始账号同步失败: "), 1u);
    c.frame.start_monitor(true);
    ASSERT_EQ(c.dialogs.shown.size(), 1u);
    EXPECT_EQ(c.dialogs.shown[0].title, "开始同步失败");
    EXPECT_EQ(c.dialogs.shown[0].message.rfind("监听器启动失败：", 0), 0u);
    EXPECT_TRUE(c.listening.registered_pairs().empty());
    EXPECT_FALSE(c.frame.sync_health_check_armed());
    c.frame.stop_monitor();
    EXPECT_EQ(c.frame.sync_state_text(), "同步未开启");
}

TEST(SyncControl, RepairPassRunsOnTheLoopAndDisarmsWhenSyncIsOff) {
    Control c({"retail"}, {std::chrono::milliseconds(100), std::chrono::seconds(1800)});
    c.game.select("WOW1");
    c.game.saved("WOW1");
    c.frame.start_monitor();
    auto watched = c.listening._get_registration("retail", "WOW1");
    ASSERT_TRUE(watched);
    // The watcher's thread ends with its folder (or directly, where the system keeps a
    // removed folder while it is watched).
    if (!test::removed_folders_vanish_while_open()) watched->observer->stop();
    fs::remove_all(c.game.saved("WOW1"));
    // Windows keeps a removed folder's name taken while the watcher still has it open.
    ASSERT_TRUE(eventually([&] { return !watched->observer->is_alive(); }));
    c.game.saved("WOW1");
    ASSERT_TRUE(c.loop.run_until(
        [&] { return c.log.count("检测到监听线程已停止，正在自动重建: retail/WOW1") == 1; },
        3000ms));
    EXPECT_TRUE(c.frame.sync_health_check_armed());  // re-armed after the pass

    c.frame._sync_enabled = false;  // as the cloud restore does while it works
    c.loop.run_for(300ms);
    EXPECT_FALSE(c.frame.sync_health_check_armed());
    EXPECT_EQ(c.loop.queued(), 0u);

    // A refusing event loop leaves no handle.
    c.frame._sync_enabled = true;
    c.loop.refuse(true);
    c.frame._schedule_sync_health_check();
    EXPECT_FALSE(c.frame.sync_health_check_armed());
}

TEST(SyncControl, TickingWhileOnSyncsAtOnceAndUntickingLeavesTheToc) {
    Control c;
    c.game.select("WOW1");
    c.game.saved("WOW1");
    test::write_file(c.game.source("WOW2"), corvane_source(2));
    c.frame.start_monitor();

    c.frame.on_account_toggled("retail", "WOW2", true);
    EXPECT_TRUE(c.frame.account_ticked("retail", "WOW2"));
    EXPECT_TRUE(settings::load_config(c.game.settings->file())["sync_account"]["retail"]["WOW2"]
                    .get<bool>());
    fs::path file = c.game.save_path() / "WOW2.lua";
    ASSERT_TRUE(eventually(
        [&] { return read_or_empty(file) == account_data_text(corvane_source(2), "WOW2"); }));
    ASSERT_TRUE(c.listening.wait_idle(3000ms));
    EXPECT_NE(read_or_empty(c.game.save_path() / "CorvaneDB.toc").find("WOW2.lua"),
              std::string::npos);

    c.frame.on_account_toggled("retail", "WOW2", false);
    EXPECT_FALSE(c.frame.account_ticked("retail", "WOW2"));
    EXPECT_FALSE(
        settings::load_config(c.game.settings->file())["sync_account"]["retail"].contains("WOW2"));
    EXPECT_FALSE(c.listening._get_registration("retail", "WOW2"));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(read_or_empty(c.game.save_path() / "CorvaneDB.toc").find("WOW2.lua"),
              std::string::npos);

    // After a stop: the choice is saved, but neither the folder nor a TOC comes back.
    c.frame.stop_monitor();
    c.frame.on_account_toggled("retail", "WOW2", true);
    EXPECT_TRUE(settings::load_config(c.game.settings->file())["sync_account"]["retail"]["WOW2"]
                    .get<bool>());
    EXPECT_FALSE(fs::exists(c.game.save_path()));
    EXPECT_TRUE(c.listening.registered_pairs().empty());
}

#ifdef __linux__
TEST(SyncControl, SelectAllChangesOnlyDifferingBoxesWithOneSaveAndOneToc) {
    Control c;
    std::vector<std::string> all;
    for (int i = 1; i <= 8; ++i) {
        all.push_back(fmt::format("WOW{}", i));
        c.game.saved(all.back());
    }
    c.game.select("WOW2");
    c.game.settings->update([](settings::Record& r) { r["sync_account"]["retail"]["WOW3"] = 1; });
    c.frame.start_monitor();
    ASSERT_TRUE(c.listening.wait_idle(3000ms));
    for (const auto& account : all) test::write_file(c.game.save_path() / (account + ".lua"), "x");
    fs::path toc = c.game.save_path() / "CorvaneDB.toc";
    auto listed = [&] {
        std::vector<std::string> names;
        std::string text = read_or_empty(toc);
        for (const auto& account : all)
            if (text.find("\n" + account + ".lua") != std::string::npos) names.push_back(account);
        return names;
    };

    test::WriteCounter config_writes(c.game.settings->file().parent_path());
    test::WriteCounter toc_writes(c.game.save_path());
    auto changed = c.frame.set_accounts_selected("retail", all, true);
    EXPECT_EQ(changed, (std::vector<std::string>{"WOW1", "WOW4", "WOW5", "WOW6", "WOW7", "WOW8"}));
    ASSERT_TRUE(c.listening.wait_idle(3000ms));
    EXPECT_EQ(config_writes.count("config.json"), 1);
    EXPECT_EQ(toc_writes.count("CorvaneDB.toc"), 1);
    auto stored = settings::load_config(c.game.settings->file())["sync_account"]["retail"];
    EXPECT_EQ(stored["WOW3"], 1);  // already ticked: left as it was written
    EXPECT_EQ(stored["WOW1"], true);
    EXPECT_EQ(c.listening.registered_pairs().size(), 8u);
    EXPECT_EQ(listed(), all);

    changed = c.frame.set_accounts_selected("retail", all, false);
    EXPECT_EQ(changed, all);
    EXPECT_EQ(config_writes.count("config.json"), 2);
    EXPECT_EQ(toc_writes.count("CorvaneDB.toc"), 2);
    EXPECT_TRUE(c.listening.registered_pairs().empty());
    EXPECT_TRUE(listed().empty());

    // Nothing differs: nothing is written.
    EXPECT_TRUE(c.frame.set_accounts_selected("retail", all, false).empty());
    EXPECT_EQ(config_writes.count("config.json"), 2);
    EXPECT_EQ(toc_writes.count("CorvaneDB.toc"), 2);
}
#endif

TEST(SyncControl, AccountListAndTip) {
    Control c;
    fs::path wtf = c.game.record().wtfPath;
    for (auto name : {"b1", "A2", "中文"}) c.game.saved(name);
    fs::create_directories(wtf / "NoSaved");
    test::write_file(wtf / "file.txt", "x");
    EXPECT_EQ(c.frame.find_all_accounts("retail"), (std::vector<std::string>{"A2", "b1", "中文"}));
    EXPECT_TRUE(c.frame.find_all_accounts("classic").empty());
    EXPECT_EQ(c.frame.empty_account_list("classic"),
              (EmptyAccountList{"当前版本未设置有效游戏路径，请先设置游戏路径。", true}));
    EXPECT_EQ(c.frame.empty_account_list("retail"),
              (EmptyAccountList{"当前版本没有可同步账号，请先登录游戏生成账号数据。", false}));
    auto signature = c.frame.account_list_signature("retail");
    EXPECT_EQ(c.frame.account_list_signature("retail"), signature);
    c.game.saved("C3");
    EXPECT_NE(c.frame.account_list_signature("retail"), signature);

    fs::path account = wtf / "A2";
    fs::create_directories(account / "R1" / "C1");
    fs::create_directories(account / "R1" / "C2");
    fs::create_directories(account / "R2");
    test::write_file(account / "R1" / "notes.txt", "x");
    test::write_file(account / "config-cache.wtf", "x");
    std::string tip = c.frame.account_tip_text("retail", "A2");
    // Realms and characters come in listing order; check the lines as a set of blocks.
    EXPECT_NE(tip.find("R1："), std::string::npos);
    EXPECT_NE(tip.find("R2："), std::string::npos);
    EXPECT_NE(tip.find("  C1"), std::string::npos);
    EXPECT_NE(tip.find("  C2"), std::string::npos);
    EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), 3);
    EXPECT_NE(tip.back(), '\n');
    EXPECT_EQ(tip.find("SavedVariables"), std::string::npos);
    EXPECT_EQ(tip.find("notes"), std::string::npos);
    EXPECT_EQ(c.frame.account_tip_text("retail", "b1"), "");
    EXPECT_EQ(c.frame.account_folder("retail", "A2"), account);
    EXPECT_TRUE(c.frame.account_folder("retail", "Missing").empty());
}

// A hand-edited truth value reads the same for the tick box, the watchers, the data add-on's
// table of contents and the automatic backup.
TEST(SyncControl, HandEditedTruthValuesReadOneWayEverywhere) {
    struct Case {
        const char* stored;
        bool on;
    } cases[] = {{"true", true},  {"1", true},      {"2.5", true}, {"\"yes\"", true},
                 {"[0]", true},   {"false", false}, {"0", false},  {"0.0", false},
                 {"\"\"", false}, {"null", false},  {"[]", false}, {"{}", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Control control;
        const settings::Record value = settings::Record::parse(c.stored);
        control.game.settings->update([&](settings::Record& r) {
            r["sync_account"]["retail"]["WOW1"] = value;
            r["auto_backup"] = value;
        });
        test::write_file(control.game.source("WOW1"), corvane_source(1));

        EXPECT_EQ(control.frame.account_ticked("retail", "WOW1"), c.on);
        control.frame.start_monitor(false);
        const std::vector<AccountPair> watched =
            c.on ? std::vector<AccountPair>{{"retail", "WOW1"}} : std::vector<AccountPair>{};
        EXPECT_EQ(control.listening.registered_pairs(), watched);
        test::write_file(control.game.save_path() / "WOW1.lua", "x");
        VarnelAccounts accounts(control.game.paths, *control.game.settings);
        EXPECT_EQ(accounts.GetTocText(control.game.save_path(), "retail").ends_with("\nWOW1.lua"),
                  c.on);
        control.frame.stop_monitor();

        control.frame.backup_varnel_lua(true);
        EXPECT_EQ(fs::exists(control.frame.backupDir()), c.on);
        control.frame.cancel_backup_timer();
    }
}

}  // namespace
}  // namespace varnel::sync
