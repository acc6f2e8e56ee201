// The core controller against a recording window, the stand-in service over HTTPS and real
// files, on a virtual clock: the fixed build order, a failed build, the update poll, the token
// check's window, the stop that never re-arms, the error state and the logout.

#include "shell/core_frame.h"

#include <gtest/gtest.h>

#include "account/account_api.h"
#include "app/log.h"
#include "fake_shell.h"
#include "platform/autostart.h"
#include "platform/process.h"
#include "platform/text.h"
#include "shell/menu_frame.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/virtual_loop.h"
#include "sync/sync_backup_frame.h"

namespace varnel::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Time = test::VirtualLoop::Time;

int requests_to(test::StandInService& service, std::string_view path) {
    int n = 0;
    for (const auto& r : service.requests())
        if (r.value("path", "") == path) ++n;
    return n;
}

struct CoreFixture {
    test::TempDir dir;
    fs::path program_folder = dir.path() / platform::path_from_utf8("Varnel 插件");
    fs::path program = program_folder / platform::executable_file_name("VarnelUpdater");
    test::StandInService service;
    test::VirtualLoop loop;
    test::FakeWindow window{loop};
    std::unique_ptr<settings::SettingsStore> settings;
    account::TokenManager store{dir / "roaming"};
    account::AccountSession session;
    std::string token;
    int jitter = 1;
    std::vector<Time> polls;
    std::vector<std::function<void()>> open_polls;  // runs not yet over
    Time poll_length{0};
    std::unique_ptr<CoreFrame> core;

    explicit CoreFixture(nlohmann::json config = {{"first", true}}) {
        fs::create_directories(program_folder);
        test::write_file(program, "program");
        test::write_file(program_folder / "config.json", config.dump());
        settings = std::make_unique<settings::SettingsStore>(program_folder / "config.json");
        token = service.issue_token();
        store.save_token(token);
        session.set_token(token);
        session.set_user(account::UserInfo{"42", "小明"});
    }
    CoreContext context(service::ServiceConfig config = {}) {
        return CoreContext{window,
                           *settings,
                           session,
                           store,
                           config.base_url.empty() ? service.config() : config,
                           "1.2.3",
                           program,
                           program_folder,
                           dir / "Startup",
                           ProgramTiming{},
                           [this] { return jitter; }};
    }
    CoreHooks hooks() {
        CoreHooks h;
        h.update_poll = [this](std::function<void()> done) {
            polls.push_back(loop.now());
            if (poll_length > Time{0}) {
                loop.post_after(poll_length, done);
            } else {
                open_polls.push_back(done);
            }
        };
        return h;
    }
    CoreFrame& make(service::ServiceConfig config = {}) {
        core = std::make_unique<CoreFrame>(context(config), hooks());
        return *core;
    }
    nlohmann::json config() const {
        return nlohmann::json::parse(test::read_file(program_folder / "config.json"));
    }
};

TEST(CoreFrame, BuildsTheShellAndTheControllersInTheFixedOrder) {
    CoreFixture f;
    f.make();
    EXPECT_EQ(f.window.calls, (std::vector<std::string>{"build_shell", "set_account 小明  ▾"}));
    EXPECT_EQ(
        f.window.shell->calls,
        (std::vector<std::string>{"build_settings", "build_help", "build_path", "build_addons",
                                  "build_sync", "build_cloud", "build_version", "sync_access_state",
                                  "show_account_strip", "finish"}));
    EXPECT_EQ(f.window.shell->account_strip, "用户 ID：42   小明");
    // No game path: construction completes and every row shows its not-set text.
    EXPECT_EQ(f.window.shell->path_view.rows.size(), 6u);
    // The menu saw the first run (the entry follows 3 s later); the file says it is over.
    EXPECT_EQ(f.config().at("first"), false);
    const auto entry = platform::autostart_entry_path(f.dir / "Startup",
                                                      platform::path_text(f.program.filename()));
    f.loop.advance(2999ms);
    EXPECT_FALSE(fs::exists(entry));
    f.loop.advance(1ms);
    EXPECT_TRUE(fs::exists(entry));
}

TEST(CoreFrame, TheAddonColumnsAndTheVersionButtonFollowThePaths) {
    CoreFixture f;
    const fs::path retail = f.dir.path() / "World of Warcraft" / "_retail_";
    fs::create_directories(retail / "Interface" / "AddOns" / "Corvane");
    test::write_file(retail / "Wow.exe", "MZ");
    test::write_file(retail / "Interface" / "AddOns" / "Corvane" / "Corvane.toc",
                     "## Version: 1.0.0\n");
    f.settings->update([&](settings::Record& r) {
        r["path"]["retail"] = platform::path_text(retail);
        r["auto_sync"] = false;
    });
    f.make();
    auto& shell = *f.window.shell;
    EXPECT_EQ(shell.version_view.button, (std::pair<std::string, bool>{"检查更新", true}));
    EXPECT_EQ(shell.addon_view.cells.size(), 18u);
    EXPECT_EQ(shell.addon_view.cells["Corvane/retail"].first, "●  1.0.0");
    EXPECT_EQ(shell.addon_view.cells["VarnelX/retail"].first, "未安装");
    EXPECT_EQ(shell.addon_view.cells["Corvane/classic"].first, "未配置");
    EXPECT_EQ(shell.addon_view.buttons["Ostravel"].first, "重新安装");
    // The first pass (with notices) installs the service's versions and refreshes the cells.
    f.loop.run_ready();
    EXPECT_EQ(shell.version_view.button, (std::pair<std::string, bool>{"正在检查", false}));
    ASSERT_TRUE(f.loop.run_until([&] { return !f.core->update_flags().is_updating; }, 60s));
    EXPECT_EQ(shell.addon_view.cells["Corvane/retail"].first, "●  1.2.0");
    EXPECT_EQ(shell.addon_view.cells["VarnelX/retail"].first, "●  1.1.0");
    EXPECT_EQ(shell.version_view.button, (std::pair<std::string, bool>{"检查更新", true}));
    // Clearing the path refreshes the cells through the path controller (after the lock).
    f.loop.advance(1s);
    shell.path_input->clear_path("retail");
    EXPECT_EQ(shell.addon_view.cells["Corvane/retail"].first, "未配置");
}

TEST(CoreFrame, AFailedBuildThrowsAndLeavesNothingRunning) {
    const char* steps[] = {"build_settings", "build_help", "build_path",
                           "build_addons",   "build_sync", "build_cloud",
                           "build_version",  "finish",     "show_account_strip"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        CoreFixture f;
        f.window.shell_fail_at = step;
        EXPECT_THROW(f.make(), std::runtime_error);
        f.loop.advance(2h);
        EXPECT_TRUE(f.polls.empty());
        EXPECT_EQ(requests_to(f.service, account::kCheckPath), 0);
    }
    CoreFixture f;
    f.window.fail_shell = true;
    EXPECT_THROW(f.make(), std::runtime_error);
}

TEST(CoreFrame, TheUpdatePollRunsAfterEightHundredFortySecondsAndAgainAfterEachRun) {
    CoreFixture f;
    f.poll_length = 100s;
    f.jitter = 60;
    f.make();
    f.loop.advance(839s);
    EXPECT_TRUE(f.polls.empty());
    f.loop.advance(1s);
    f.loop.advance(3000s);
    EXPECT_EQ(f.polls, (std::vector<Time>{840s, 1780s, 2720s, 3660s}));
}

TEST(CoreFrame, TheFirstTokenCheckFallsNineHundredSecondsPlusTheJitterAfterTheStart) {
    for (int jitter : {1, 37, 60}) {
        SCOPED_TRACE(jitter);
        CoreFixture f;
        f.jitter = jitter;
        f.poll_length = 1s;
        f.make();
        f.loop.advance(std::chrono::seconds(900 + jitter) - 1ms);
        EXPECT_EQ(requests_to(f.service, account::kCheckPath), 0);
        f.loop.advance(1ms);
        EXPECT_TRUE(f.loop.run_until(
            [&] { return requests_to(f.service, account::kCheckPath) == 1; }, 10s));
        f.core->stop_all_thread();
    }
}

TEST(CoreFrame, StoppedTimersNeverFireAndARunInProgressDoesNotRearm) {
    CoreFixture f;
    f.make();
    f.loop.advance(840s);
    ASSERT_EQ(f.polls.size(), 1u);
    ASSERT_TRUE(f.core->sync()->backup_timer_pending());  // the first backup ran at 750 ms
    f.core->stop_all_thread();
    EXPECT_TRUE(f.core->timers_stopped());
    EXPECT_FALSE(f.core->sync()->backup_timer_pending());
    f.open_polls.front()();  // the run in progress ends now
    f.loop.advance(10h);
    EXPECT_EQ(f.polls.size(), 1u);
    EXPECT_FALSE(f.core->update_timer_pending());
    EXPECT_FALSE(f.core->sync()->backup_timer_pending());
    EXPECT_EQ(requests_to(f.service, account::kCheckPath), 0);

    // Started again, everything runs again from its start.
    f.core->start_all_thread(false);
    f.loop.advance(840s);
    EXPECT_EQ(f.polls.size(), 2u);
}

TEST(CoreFrame, ThreeFailedChecksOpenTheErrorPanelOnceWithRestartAndQuit) {
    CoreFixture f;
    f.poll_length = 1s;
    f.service.inject_fault({{"path", account::kCheckPath}, {"status", 500}, {"times", 3}});
    f.make();
    f.loop.advance(901s);
    ASSERT_TRUE(f.loop.run_until([&] { return f.core->in_error_state(); }, 20s));
    EXPECT_EQ(requests_to(f.service, account::kCheckPath), 3);
    const auto& panel = *f.window.shell->error_panel;
    EXPECT_EQ(panel.title, "错误");
    EXPECT_EQ(panel.message, "网络断开，或者账号已在其他电脑登录。");
    EXPECT_EQ(panel.restart_label, "重启程序");
    EXPECT_EQ(panel.quit_label, "退出程序");
    EXPECT_TRUE(f.core->timers_stopped());
    EXPECT_FALSE(f.core->sync()->backup_timer_pending());
    const auto polls = f.polls.size();
    f.loop.advance(10h);
    EXPECT_EQ(f.polls.size(), polls);
    EXPECT_EQ(requests_to(f.service, account::kCheckPath), 3);
    f.core->enter_error_state();  // once only
    EXPECT_EQ(
        std::count(f.window.shell->calls.begin(), f.window.shell->calls.end(), "show_error_panel"),
        1);
    panel.restart();
    panel.quit();
    EXPECT_EQ(f.window.restarts.load(), 1);
    EXPECT_EQ(f.window.quits.load(), 1);
}

TEST(CoreFrame, LogoutForgetsTheTokenAndRestartsAlsoWithTheServiceDown) {
    struct Case {
        const char* name;
        bool service_down;
    };
    for (const Case c : {Case{"service up", false}, Case{"service down", true}}) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        service::ServiceConfig down{"https://127.0.0.1:1", {}, "u.localhost", "d.localhost"};
        f.make(c.service_down ? down : service::ServiceConfig{});
        ASSERT_TRUE(f.window.account);
        f.window.account->entries.at(0).action();  // "登出"
        ASSERT_TRUE(f.loop.run_until([&] { return f.window.restarts.load() == 1; }, 10s));
        EXPECT_EQ(f.session.token(), std::nullopt);
        EXPECT_EQ(f.store.get_token(), std::optional<std::string>(""));
        EXPECT_TRUE(f.core->timers_stopped());
        if (!c.service_down) {
            account::AccountApi api(f.service.config());
            EXPECT_FALSE(api.fetch_profile(f.token));  // revoked
        }
    }
}

// Both stop the sync and every timer; only the error state removes the generated data add-on.
// After a logout the game keeps showing every account's characters until the next sign-in.
TEST(CoreFrame, LogoutKeepsTheDataAddonThatTheErrorStateRemoves) {
    struct Case {
        const char* name;
        bool logout, removed;
    };
    for (const Case c : {Case{"logout", true, false}, Case{"error state", false, true}}) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        const fs::path retail = f.dir.path() / "World of Warcraft" / "_retail_";
        fs::create_directories(retail / "Interface" / "AddOns");
        test::write_file(retail / "Wow.exe", "MZ");
        f.settings->update([&](settings::Record& r) {
            r["path"]["retail"] = platform::path_text(retail);
            r["sync_account"]["retail"]["WOW1"] = true;
        });
        f.make();
        // The first add-on pass over this installation ends before anything else.
        f.loop.run_ready();
        ASSERT_TRUE(f.loop.run_until([&] { return !f.core->update_flags().is_updating; }, 60s));
        const fs::path data_addon = retail / "Interface" / "AddOns" / "CorvaneDB";
        ASSERT_TRUE(fs::exists(data_addon / "CorvaneDB.toc"));
        ASSERT_TRUE(f.core->sync()->_sync_enabled);
        if (c.logout) {
            f.window.account->entries.at(0).action();  // "登出"
            ASSERT_TRUE(f.loop.run_until([&] { return f.window.restarts.load() == 1; }, 10s));
        } else {
            f.core->enter_error_state();
        }
        EXPECT_TRUE(f.core->timers_stopped());
        EXPECT_FALSE(f.core->sync()->_sync_enabled);
        EXPECT_FALSE(f.core->sync()->_sync_requested);
        EXPECT_EQ(fs::exists(data_addon), !c.removed);
    }
}

TEST(CoreFrame, NoticesReachTheStatusLineAndTheHelpPageRefreshesItsContact) {
    CoreFixture f;
    f.make();
    auto& status = f.window.shell->status;
    f.core->dialogs().notice("CorvaneDB 文件写入失败", NoticeColor::red);
    EXPECT_EQ(status.text(), "CorvaneDB 文件写入失败");
    EXPECT_EQ(status.tone(), Tone::error);
    std::thread([&] { f.core->create_finish_tooltip("插件更新完成"); }).join();
    f.loop.run_ready();
    EXPECT_EQ(status.text(), "✓ 插件更新完成");
    f.loop.advance(kNoticeDuration);
    EXPECT_EQ(status.text(), "");

    // The overview's opening notice: muted, kept however long the window takes, and cleared
    // only while it is still the one shown.
    const std::string opening = "正在打开角色总览…";
    f.window.hooks->show_overview_notice(opening);
    EXPECT_EQ(status.text(), opening);
    EXPECT_EQ(status.tone(), Tone::muted);
    f.loop.advance(10 * kNoticeDuration);
    EXPECT_EQ(status.text(), opening);
    f.window.hooks->clear_overview_notice(opening);
    EXPECT_EQ(status.text(), "");
    f.window.hooks->show_overview_notice(opening);
    f.core->dialogs().notice("CorvaneDB 文件写入失败", NoticeColor::red);
    f.window.hooks->clear_overview_notice(opening);
    EXPECT_EQ(status.text(), "CorvaneDB 文件写入失败");

    f.window.shell->help_view.support.clear();
    f.window.hooks->page_shown(PageKey::settings);
    EXPECT_EQ(f.window.shell->help_view.support, "");
    f.window.hooks->page_shown(PageKey::help);
    EXPECT_EQ(f.window.shell->help_view.support, f.core->menu().get_qq_info());
}

}  // namespace
}  // namespace varnel::shell
