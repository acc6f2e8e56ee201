// The signed-in program's long intervals, on the test build of the program whose clock runs
// VARNEL_TEST_TIME_SCALE times faster: the update poll 840 s after sign-in and 840 s after each
// run (program list, then add-on list), the token check between 901 and 960 s with a refresh
// that later requests carry, and the error state after three failed checks. Real program, real
// X server with a tray host, the stand-in service over HTTPS.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <signal.h>

#include "account/account_api.h"
#include "account/token_manager.h"
#include "addons/addons_update_manager.h"
#include "platform/text.h"
#include "probe/program_probe.h"
#include "selfupdate/update_manager.h"
#include "support/program_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using varnel::test::ChildProcess;
using varnel::test::wait_until;

namespace {

constexpr double kScale = 100;  // 840 s -> 8.4 s; 900 + 1..60 s -> 9.01..9.6 s

// Seconds of the program's clock since `start`.
double program_seconds(Clock::time_point start, Clock::time_point at) {
    return std::chrono::duration<double>(at - start).count() * kScale;
}

// Every request the stand-in served, with the moment this test first saw it.
struct Seen {
    std::string path;
    std::string token;
    Clock::time_point at;
};

class ScaledClock : public ::testing::Test {
  protected:
    void SetUp() override {
        // One configured flavour, so that the add-on pass has an installation to look at.
        const fs::path retail = dir / "game" / "_retail_";
        fs::create_directories(retail);
        varnel::test::write_file(retail / "Wow.exe", "game");
        nlohmann::json config = {{"first", false},
                                 {"auto_sync", false},
                                 {"path", {{"retail", varnel::platform::path_text(retail)}}}};
        varnel::test::write_file(s.app() / "config.json", config.dump());
        token = service.issue_token();
        varnel::account::TokenManager store(s.user() / "roaming" / "VarnelVIP");
        ASSERT_TRUE(store.save_token(token));
    }
    std::unique_ptr<ChildProcess> start(std::vector<std::string> args = {"--minimized"}) {
        return s.start(std::move(args), {{"VARNEL_TEST_TIME_SCALE", std::to_string(kScale)}});
    }
    // Watches the request log until `done` holds for what was seen (or `limit` passes).
    bool watch(const std::function<bool(const std::vector<Seen>&)>& done,
               std::chrono::milliseconds limit) {
        const auto give_up = Clock::now() + limit;
        while (Clock::now() < give_up) {
            const auto requests = service.requests();
            const auto now = Clock::now();
            for (std::size_t i = seen.size(); i < requests.size(); ++i) {
                const auto& r = requests[i];
                seen.push_back({r.value("target", ""),
                                r.contains("headers") ? r["headers"].value("token", "") : "", now});
            }
            if (done(seen)) return true;
            std::this_thread::sleep_for(5ms);
        }
        return done(seen);
    }
    std::vector<Clock::time_point> times_of(std::string_view path) const {
        std::vector<Clock::time_point> out;
        for (const auto& s : seen)
            if (s.path == path) out.push_back(s.at);
        return out;
    }
    std::size_t count_of(std::string_view path) const { return times_of(path).size(); }

    varnel::test::ProgramSession s{true, false, varnel::test::ProgramSession::Build::probed};
    varnel::test::ProgramProbe probe{s.probe_folder()};
    const varnel::test::TempDir& dir = s.dir;
    varnel::test::StandInService& service = s.service();
    std::string token;
    std::vector<Seen> seen;
};

TEST_F(ScaledClock, PollsAndTokenChecksFollowTheSignIn) {
    // Less than a day left: the first check refreshes the token.
    service.expire_token(token, 3600);
    auto p = start();
    const std::string profile = varnel::account::kProfilePath;
    ASSERT_TRUE(watch([&](auto&) { return count_of(profile) >= 1; }, 20s)) << s.log();
    const auto signed_in = times_of(profile).front();
    const std::string programs = varnel::selfupdate::kProgramListPath;
    const std::string addons = varnel::addons::ADDON_LIST_PATH;
    const std::string check = varnel::account::kCheckPath;
    // The first add-on pass at once, then two polls.
    ASSERT_TRUE(watch(
        [&](auto&) {
            return count_of(programs) >= 3 && count_of(addons) >= 3 && count_of(check) >= 1;
        },
        40s))
        << s.log();
    auto polls = times_of(programs);  // [0] is the start-up check, before the sign-in
    ASSERT_GE(polls.size(), 3u);
    const double first = program_seconds(signed_in, polls[1]);
    EXPECT_GE(first, 840);
    EXPECT_LT(first, 840 + 150) << "the first poll comes 840 s after sign-in";
    const double between = program_seconds(polls[1], polls[2]);
    EXPECT_GE(between, 840);
    EXPECT_LT(between, 840 + 150);
    // Each poll asks for the program list, then for the add-on list.
    for (std::size_t i = 1; i < 3; ++i) {
        auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) {
            return s.path == programs && s.at == polls[i];
        });
        auto next = std::find_if(it + 1, seen.end(), [&](const Seen& s) {
            return s.path == programs || s.path == addons;
        });
        ASSERT_NE(next, seen.end());
        EXPECT_EQ(next->path, addons);
    }
    const double checked = program_seconds(signed_in, times_of(check).front());
    EXPECT_GE(checked, 901 - 20) << "the first token check comes 900 s + 1 to 60 s after sign-in";
    EXPECT_LE(checked, 960 + 150);
    // The refreshed token is what later requests carry.
    ASSERT_TRUE(watch([&](auto&) { return count_of(varnel::account::kRefreshPath) >= 1; }, 5s));
    ASSERT_TRUE(watch(
        [&](const std::vector<Seen>& all) {
            return !all.empty() && all.back().path == addons && all.back().token != token &&
                   !all.back().token.empty();
        },
        30s))
        << s.log();
    ::kill(p->pid(), SIGKILL);
}

TEST_F(ScaledClock, ThreeFailedChecksEnterTheErrorStateAndNothingRunsAfterIt) {
    service.inject_fault({{"path", varnel::account::kCheckPath}, {"status", 500}, {"times", 3}});
    auto p = start();
    ASSERT_TRUE(s.wait_for_log("进入错误状态", 40s)) << s.log();
    // Everything stopped: neither a poll (840 s) nor a check (900 s) within 1,300 s.
    seen.clear();
    service.clear_requests();
    watch([](auto&) { return false; },
          std::chrono::milliseconds(static_cast<int>(1300 * 1000 / kScale)));
    EXPECT_EQ(count_of(varnel::selfupdate::kProgramListPath), 0u);
    EXPECT_EQ(count_of(varnel::account::kCheckPath), 0u);
    EXPECT_TRUE(p->running());
    ::kill(p->pid(), SIGKILL);
}

// The error panel after three failed checks covers the shell (its navigation no longer
// answers); its buttons restart the program or end it.
class ErrorPanel : public ScaledClock, public ::testing::WithParamInterface<bool> {};

TEST_P(ErrorPanel, CoversTheShellAndItsButtonsRestartOrQuit) {
    const bool restart = GetParam();
    service.inject_fault({{"path", varnel::account::kCheckPath}, {"status", 500}, {"times", 3}});
    auto p = start({});
    varnel::test::ShownWindow w;
    ASSERT_TRUE(probe.window_when(
        [](const varnel::test::ShownWindow& now) {
            return now.find("网络断开，或者账号已在其他电脑登录。", "Label").has_value();
        },
        40s, w, varnel::test::kMainWindowTitle))
        << s.log();
    const auto title = w.find("错误", "Label");
    ASSERT_TRUE(title.has_value());
    const auto restart_button = w.find("重启程序", "Button");
    const auto quit_button = w.find("退出程序", "Button");
    ASSERT_TRUE(restart_button && quit_button);
    EXPECT_EQ(restart_button->width, quit_button->width);
    EXPECT_EQ(restart_button->centre_y(), quit_button->centre_y());
    // Nothing under the panel answers: the navigation is disabled, and a click on it changes
    // nothing.
    const auto nav = w.find("设置", "Button");
    ASSERT_TRUE(nav.has_value());
    EXPECT_FALSE(nav->enabled);
    s.x.click_at(nav->centre_x(), nav->centre_y());
    std::this_thread::sleep_for(500ms);
    const auto after = probe.window(varnel::test::kMainWindowTitle);
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->find("设置", "Label")) << "the settings page came up under the panel";
    EXPECT_TRUE(after->find("网络断开，或者账号已在其他电脑登录。", "Label"));
    if (restart) s.screenshot("shell-error-panel", {w.x, w.y, w.width, w.height});

    const auto& button = restart ? *restart_button : *quit_button;
    s.x.click_at(button.centre_x(), button.centre_y());
    EXPECT_EQ(p->wait(15s), 0) << s.log();
    if (restart) {
        EXPECT_TRUE(s.restarted_instance(p->pid()).has_value()) << s.log();
    } else {
        std::this_thread::sleep_for(1s);
        EXPECT_FALSE(s.restarted_instance(p->pid(), 0ms).has_value()) << "quit started another";
    }
}

INSTANTIATE_TEST_SUITE_P(, ErrorPanel, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Restart" : "Quit"; });

}  // namespace
