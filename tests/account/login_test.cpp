// The sign-in flow and the token upkeep against the stand-in service over HTTPS, with a real
// token store on disk and an interface-thread loop of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/login_controller.h"
#include "account/token_upkeep.h"
#include "app/log.h"
#include "support/recording_dialogs.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"

namespace varnel::account {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::TempDir;
using test::TestLoop;

int count_requests(test::StandInService& service, const std::string& path) {
    const json requests = service.requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [&](const json& r) { return r["path"] == path; }));
}

// A login view whose calls are plain functions, so that a test decides what each one does.
struct FunctionView : LoginView {
    std::function<void(const LoginCode&)> show = [](const LoginCode&) {};
    std::function<void()> close = [] {};
    void show_login(const LoginCode& code) override { show(code); }
    void close_login() override { close(); }
};

// A login flow with a recording view, recording dialogs and recorded hooks.
struct LoginFixture {
    TempDir dir;
    test::StandInService service;
    TestLoop loop;
    TokenManager store{dir / "VarnelVIP"};
    AccountSession session;
    std::vector<LoginCode> views;
    int closed = 0;
    test::RecordingDialogs dialogs;
    std::vector<std::pair<std::string, std::string>>& errors = dialogs.errors;
    FunctionView view;
    std::optional<UserInfo> started;
    std::atomic<int> quits{0};
    std::unique_ptr<LoginController> login;

    explicit LoginFixture(LoginOptions options = {.poll_interval = 20ms,
                                                  .attempt_limit = 400,
                                                  .finish_delay = 10ms,
                                                  .new_code_delay = 10ms}) {
        session.set_token(store.get_token());
        view.show = [this](const LoginCode& code) { views.push_back(code); };
        view.close = [this] { ++closed; };
        login = std::make_unique<LoginController>(
            view, dialogs, loop,
            LoginHooks{
                .start_core = [this](const UserInfo& user) { started = user; },
                .quit = [this] { ++quits; },
            },
            store, session, service.config(), options);
    }
    // Starts the sign-in and waits for its first answer from the service's worker calls.
    void start() {
        login->start();
        loop.run_until([&] { return started.has_value() || !views.empty() || !errors.empty(); },
                       10s);
    }
};

TEST(Login, AcceptedStoredTokenSkipsTheLoginView) {
    LoginFixture f;
    const std::string token = f.service.issue_token();
    ASSERT_TRUE(f.store.save_token(token));
    f.session.set_token(f.store.get_token());
    f.start();
    ASSERT_TRUE(f.started);
    EXPECT_FALSE(f.started->nickname.empty());
    EXPECT_FALSE(f.started->id.empty());
    EXPECT_TRUE(f.views.empty());
    EXPECT_EQ(count_requests(f.service, kLoginAddressPath), 0);
    const json requests = f.service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["headers"]["token"], token);
    EXPECT_EQ(f.session.token(), token);
}

TEST(Login, StartUpHandOverUsesTheStoredTokenOrShowsACode) {
    LoginFixture f;
    const std::string token = f.service.issue_token();
    ASSERT_TRUE(f.store.save_token(token));
    log::Capture log;
    std::optional<UserInfo> started;
    FunctionView view;
    view.show = [](const LoginCode&) { FAIL() << "login view shown"; };
    test::RecordingDialogs dialogs;
    const LoginHooks hooks{.start_core = [&](const UserInfo& user) { started = user; }, .quit = {}};
    auto login =
        begin_sign_in(view, dialogs, f.loop, hooks, f.store, f.session, f.service.config());
    EXPECT_TRUE(f.loop.run_until([&] { return started.has_value(); }, 10s));
    EXPECT_EQ(f.session.token(), token);
    EXPECT_TRUE(log.contains("没有可用更新，执行下一步操作..."));

    // Next run: the key is gone, the stored entry no longer decrypts.
    std::filesystem::remove(f.store.key_path());
    TokenManager next_run(f.store.folder());
    int views = 0;
    view.show = [&](const LoginCode&) { ++views; };
    started.reset();
    login = begin_sign_in(view, dialogs, f.loop, hooks, next_run, f.session, f.service.config());
    EXPECT_TRUE(f.loop.run_until([&] { return views == 1; }, 10s));
    EXPECT_FALSE(started);
    EXPECT_EQ(f.session.token(), std::nullopt);
}

TEST(Login, RefusedStoredTokenShowsTheViewAndStaysOnDisk) {
    LoginFixture f;
    const std::string token = f.service.issue_token();
    ASSERT_TRUE(f.store.save_token(token));
    f.service.control("revoke_token", {{"token", token}});
    f.session.set_token(f.store.get_token());
    f.start();
    EXPECT_FALSE(f.started);
    ASSERT_EQ(f.views.size(), 1u);
    EXPECT_EQ(f.views[0].url.rfind(f.service.base_url() + "/login/qr?state=", 0), 0u);
    EXPECT_TRUE(f.login->polling());
    EXPECT_EQ(f.store.get_token(), token);
}

TEST(Login, NullAnswersKeepPollingUntilTheScanSignsIn) {
    log::Capture log;
    LoginFixture f;
    f.start();
    ASSERT_EQ(f.views.size(), 1u);
    ASSERT_TRUE(f.loop.run_until([&] { return f.login->attempts() >= 4; }, 5s));
    EXPECT_TRUE(f.login->polling());
    EXPECT_FALSE(f.started);
    f.service.scan(f.views[0].state);
    ASSERT_TRUE(f.loop.run_until([&] { return f.started.has_value(); }, 5s));
    EXPECT_FALSE(f.login->polling());
    EXPECT_EQ(f.closed, 1);
    const auto token = f.session.token();
    ASSERT_TRUE(token && !token->empty());
    EXPECT_EQ(TokenManager(f.dir / "VarnelVIP").get_token(), token);

    // A refresh of that token, then neither token is anywhere in the log.
    TokenUpkeep upkeep(f.loop, f.store, f.session, f.service.config(), {});
    ASSERT_TRUE(upkeep.refresh_token());
    const auto fresh = f.session.token();
    ASSERT_NE(fresh, token);
    EXPECT_EQ(f.store.get_token(), fresh);
    EXPECT_TRUE(log.contains("开始刷新token"));
    EXPECT_FALSE(log.contains(*token));
    EXPECT_FALSE(log.contains(*fresh));
}

TEST(Login, BrowserButtonOpensTheLoginPageOrSaysWhyNot) {
    LoginFixture f;
    std::vector<std::string> opened;
    f.login->open_in_browser([&](const std::string& url) { opened.push_back(url); });
    ASSERT_EQ(f.errors.size(), 1u);  // no address yet
    EXPECT_EQ(f.errors[0].second, "无法获取登录二维码，请检查网络连接，然后重启软件。");
    f.login->start();
    ASSERT_TRUE(f.loop.run_until([&] { return !f.views.empty(); }, 10s));
    f.login->open_in_browser([&](const std::string& url) { opened.push_back(url); });
    EXPECT_EQ(opened, std::vector<std::string>{f.views.at(0).url});
    f.login->open_in_browser([](const std::string&) { throw std::runtime_error("没有浏览器"); });
    ASSERT_EQ(f.errors.size(), 2u);
    EXPECT_EQ(f.errors[1], (std::pair<std::string, std::string>(
                               "错误", "无法打开默认浏览器。原因：没有浏览器")));
    EXPECT_TRUE(f.login->polling());
}

// The address and the profile are asked for on workers: the interface thread runs what it
// is given while the service holds its answers.
TEST(Login, ASlowServiceNeverHoldsTheInterfaceThread) {
    for (const char* path : {kLoginAddressPath, kProfilePath}) {
        SCOPED_TRACE(path);
        LoginFixture f;
        if (std::string_view(path) == kProfilePath) {
            f.session.set_token(f.service.issue_token());
            f.store.save_token(*f.session.token());
        }
        f.service.inject_fault({{"path", path}, {"delay_ms", 1500}});
        f.login->start();
        std::atomic<bool> clicked{false};
        const auto before = std::chrono::steady_clock::now();
        f.loop.post([&] { clicked = true; });
        ASSERT_TRUE(f.loop.run_until([&] { return clicked.load(); }, 5s));
        EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
        EXPECT_TRUE(f.views.empty() && !f.started);
        EXPECT_TRUE(f.loop.run_until([&] { return !f.views.empty() || f.started; }, 10s));
    }
}

TEST(Login, AttemptLimitAsksTheProgramToQuit) {
    LoginFixture f({.poll_interval = 5ms, .attempt_limit = 3});
    f.start();
    ASSERT_TRUE(f.loop.run_until([&] { return f.quits.load() > 0; }, 5s));
    EXPECT_FALSE(f.login->polling());
    EXPECT_EQ(count_requests(f.service, kTokenByStatePath), 3);
    f.loop.run_for(50ms);
    EXPECT_EQ(f.quits.load(), 1);
}

TEST(Login, FourHundredPollsWithoutATokenEndTheProgram) {
    LoginFixture f({.poll_interval = 0ms});  // the shipped limit, without the pauses
    f.start();
    ASSERT_TRUE(f.loop.run_until([&] { return f.quits.load() > 0; }, 60s));
    EXPECT_EQ(count_requests(f.service, kTokenByStatePath), 400);
}

TEST(Login, ControllerGoesAtOnceWhileAPollIsInFlight) {
    LoginFixture f;
    f.service.inject_fault({{"path", kTokenByStatePath}, {"delay_ms", 2500}});
    f.start();
    ASSERT_EQ(f.views.size(), 1u);
    f.service.scan(f.views[0].state);  // the delayed poll will bring a token
    std::this_thread::sleep_for(200ms);
    const auto before = std::chrono::steady_clock::now();
    f.login.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
    f.loop.run_for(3000ms);  // the poll ends; nothing of the controller is called
    EXPECT_FALSE(f.started);
    EXPECT_EQ(f.loop.queued(), 0u);
}

TEST(Login, FailedPollsCountAsAttempts) {
    LoginFixture f({.poll_interval = 5ms, .attempt_limit = 4});
    f.service.inject_fault({{"path", kTokenByStatePath}, {"status", 500}, {"times", 2}});
    log::Capture log;
    f.start();
    ASSERT_TRUE(f.loop.run_until([&] { return f.quits.load() > 0; }, 5s));
    EXPECT_EQ(count_requests(f.service, kTokenByStatePath), 4);
    EXPECT_TRUE(log.contains("请求出错: HTTP 500"));
}

TEST(Login, AddressFailuresShowTheirDialogs) {
    struct Case {
        json fault;
        std::string title, text;
    };
    const std::vector<Case> cases = {
        {{{"path", kLoginAddressPath}, {"status", 502}},
         "网络错误",
         "获取登录信息失败，请检查网络连接，然后重启软件。"},
        {{{"path", kLoginAddressPath}, {"malformed_json", true}},
         "网络错误",
         "获取登录信息失败，请检查网络连接，然后重启软件。"},
        {{{"path", kLoginAddressPath}, {"body", R"({"code":1,"data":{"qrmap":{"url":"x"}}})"}},
         "登录失败",
         "无法获取登录二维码，请检查网络连接，然后重启软件。"},
        {{{"path", kLoginAddressPath}, {"body", R"({"code":1,"data":[]})"}},
         "登录失败",
         "无法获取登录二维码，请检查网络连接，然后重启软件。"},
        // Only an https page is shown or handed to the browser.
        {{{"path", kLoginAddressPath},
          {"body", R"({"code":1,"data":{"qrmap":{"url":"file:///etc/passwd","state":"s"}}})"}},
         "登录失败",
         "无法获取登录二维码，请检查网络连接，然后重启软件。"},
        {{{"path", kLoginAddressPath},
          {"body", R"({"code":1,"data":{"qrmap":{"url":"http://127.0.0.1/login","state":"s"}}})"}},
         "登录失败",
         "无法获取登录二维码，请检查网络连接，然后重启软件。"},
        {{{"path", kLoginAddressPath},
          {"body", R"x({"code":1,"data":{"qrmap":{"url":"javascript:alert(1)","state":"s"}}})x"}},
         "登录失败",
         "无法获取登录二维码，请检查网络连接，然后重启软件。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        LoginFixture f;
        f.service.inject_fault(c.fault);
        f.start();
        ASSERT_EQ(f.errors.size(), 1u);
        EXPECT_EQ(f.errors[0].first, c.title);
        EXPECT_EQ(f.errors[0].second, c.text);
        EXPECT_TRUE(f.views.empty());
        EXPECT_FALSE(f.login->polling());
        // The browser button has no address to hand on either.
        std::vector<std::string> opened;
        f.login->open_in_browser([&](const std::string& url) { opened.push_back(url); });
        EXPECT_TRUE(opened.empty());
        ASSERT_EQ(f.errors.size(), 2u);
        EXPECT_EQ(f.errors[1], (std::pair<std::string, std::string>(
                                   "错误", "无法获取登录二维码，请检查网络连接，然后重启软件。")));
    }
}

// A redirect of any sign-in or token call to another host is a failed call: the token is never
// sent there and nothing that host answers is believed.
TEST(Login, RedirectsToAnotherHostFailTheCallAndTheTokenStaysHome) {
    test::StandInService service;
    const std::string token = service.issue_token();
    AccountApi api(service.config());
    struct Case {
        const char* path;
        std::function<bool()> failed;  // true when the call gave its failure
    };
    auto throws = [](auto call) {
        return [call] {
            try {
                call();
            } catch (const std::exception&) {
                return true;
            }
            return false;
        };
    };
    const std::vector<Case> cases = {
        {kCheckPath, throws([&] { api.check_token(token); })},
        {kRefreshPath, throws([&] { api.refresh_token(token); })},
        {kProfilePath, [&] { return !api.fetch_profile(token); }},
        {kLogoutPath, [&] { return api.logout(token) == 302; }},
        {kTokenByStatePath, throws([&] { api.poll_token("some-state"); })},
        {kLoginAddressPath, throws([&] { api.request_login_code(); })},
    };
    const std::string other = "https://download.localhost:" + std::to_string(service.port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        service.clear_requests();
        service.inject_fault({{"path", c.path}, {"location", other + c.path}});
        EXPECT_TRUE(c.failed());
        const json requests = service.requests();
        ASSERT_EQ(requests.size(), 1u) << requests.dump();
        EXPECT_EQ(requests[0]["host"], "127.0.0.1");
    }
    EXPECT_TRUE(api.fetch_profile(token));  // the token itself was never lost
}

TEST(Login, ScannedTokenWithoutProfileShowsANewCode) {
    LoginFixture f;
    f.start();
    ASSERT_EQ(f.views.size(), 1u);
    f.service.inject_fault({{"path", kProfilePath}, {"status", 401}});
    f.service.scan(f.views[0].state);
    ASSERT_TRUE(f.loop.run_until([&] { return f.views.size() == 2; }, 5s));
    EXPECT_EQ(f.closed, 1);
    EXPECT_FALSE(f.started);
    EXPECT_NE(f.views[1].state, f.views[0].state);
    EXPECT_EQ(f.session.token(), std::optional<std::string>(""));
    EXPECT_TRUE(f.login->polling());
}

// The upkeep with recorded callbacks and a signed-in session.
struct UpkeepFixture {
    TempDir dir;
    test::StandInService service;
    TestLoop loop;
    TokenManager store{dir.path()};
    AccountSession session;
    std::string token;
    std::atomic<int> error_states{0};
    std::atomic<int> restarts{0};
    std::atomic<bool> restart_works{true};  // false: the new instance cannot be started
    std::unique_ptr<TokenUpkeep> upkeep;

    explicit UpkeepFixture(UpkeepOptions options = {}, service::ServiceConfig config = {}) {
        token = service.issue_token();
        store.save_token(token);
        session.set_token(token);
        if (config.base_url.empty()) config = service.config();
        upkeep = std::make_unique<TokenUpkeep>(
            loop, store, session, config,
            UpkeepCallbacks{.enter_error_state = [this] { ++error_states; },
                            .restart =
                                [this] {
                                    ++restarts;
                                    return restart_works.load();
                                }},
            std::move(options));
    }
    void answer_check_with(const std::string& body) {
        service.inject_fault({{"path", kCheckPath}, {"body", body}});
    }
};

TEST(TokenUpkeep, RefreshesOnlyBelowOneDayLeft) {
    struct Case {
        std::string body;
        bool refreshed;
    };
    const std::vector<Case> cases = {
        {R"({"code":1,"data":{"expires_in":86400}})", false},
        {R"({"code":1,"data":{"expires_in":86399}})", true},
        {R"({"code":1,"data":{}})", true},  // absent counts as 0
        {R"({"code":1})", true},
        {R"({"code":1,"data":{"expires_in":2592000}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        UpkeepFixture f;
        f.answer_check_with(c.body);
        f.upkeep->polling_check_token();
        EXPECT_EQ(count_requests(f.service, kRefreshPath), c.refreshed ? 1 : 0);
        EXPECT_EQ(count_requests(f.service, kCheckPath), 1);
        EXPECT_EQ(f.session.token() != f.token, c.refreshed);
        EXPECT_EQ(f.store.get_token(), f.session.token());
        EXPECT_EQ(f.error_states.load(), 0);
        f.upkeep->stop();
    }
}

TEST(TokenUpkeep, ThreeFailedChecksEnterTheErrorStateOnce) {
    UpkeepFixture f;
    f.service.inject_fault({{"path", kCheckPath}, {"status", 500}, {"times", 2}});
    f.answer_check_with(R"({"code":1,"data":null})");  // a null data is a failed attempt too
    log::Capture log;
    f.upkeep->polling_check_token();
    f.loop.run_for(50ms);
    EXPECT_EQ(f.error_states.load(), 1);
    EXPECT_EQ(count_requests(f.service, kCheckPath), 3);
    EXPECT_TRUE(log.contains("token检查失败：HTTP 500"));
    f.upkeep->polling_check_token(1);  // the service answers again, but the state stays
    f.service.inject_fault({{"path", kCheckPath}, {"status", 500}, {"times", 3}});
    f.upkeep->polling_check_token();
    f.loop.run_for(50ms);
    EXPECT_EQ(f.error_states.load(), 1);
}

TEST(TokenUpkeep, TwoFailuresThenASuccessRearm) {
    UpkeepFixture f;
    f.service.inject_fault({{"path", kCheckPath}, {"malformed_json", true}, {"times", 2}});
    f.upkeep->polling_check_token();
    f.loop.run_for(20ms);
    EXPECT_EQ(f.error_states.load(), 0);
    EXPECT_EQ(count_requests(f.service, kCheckPath), 3);
    EXPECT_GE(f.upkeep->armed_delay(), 901s);
    EXPECT_LE(f.upkeep->armed_delay(), 960s);
}

TEST(TokenUpkeep, RefreshThatCannotBeUsedKeepsThePreviousToken) {
    for (const json& fault : {json{{"path", kProfilePath}, {"status", 401}},
                              json{{"path", kRefreshPath}, {"body", R"({"code":1,"data":{}})"}},
                              json{{"path", kRefreshPath}, {"status", 503}}}) {
        SCOPED_TRACE(fault.dump());
        UpkeepFixture f;
        const std::string stored_before = test::read_file(f.store.token_path());
        f.service.inject_fault(fault);
        EXPECT_FALSE(f.upkeep->refresh_token());
        EXPECT_EQ(f.session.token(), f.token);
        EXPECT_EQ(test::read_file(f.store.token_path()), stored_before);
    }
}

TEST(TokenUpkeep, FirstCheckIsArmedAfterThePeriodPlusOneToSixtySeconds) {
    UpkeepFixture f;
    std::set<long long> seen;
    for (int i = 0; i < 2000; ++i) {
        f.upkeep->start();
        seen.insert(
            std::chrono::duration_cast<std::chrono::seconds>(f.upkeep->armed_delay()).count());
    }
    f.upkeep->stop();
    EXPECT_EQ(*seen.begin(), 901);  // 2000 draws miss an end about once in 10^14 runs
    EXPECT_EQ(*seen.rbegin(), 960);
    EXPECT_EQ(seen.size(), 60u);
}

TEST(TokenUpkeep, ChecksKeepRunningOnTimerThreadsUntilStopped) {
    std::atomic<int> draws{0};
    UpkeepFixture f({.period = 30ms, .jitter_seconds = [&] {
                         ++draws;
                         return 0;
                     }});
    f.upkeep->start();
    ASSERT_TRUE(f.loop.run_until([&] { return count_requests(f.service, kCheckPath) >= 3; }, 5s));
    EXPECT_GE(draws.load(), 3);  // a fresh jitter for every period
    f.upkeep->stop();
    f.loop.run_for(60ms);
    const int after_stop = count_requests(f.service, kCheckPath);
    f.loop.run_for(150ms);
    EXPECT_EQ(count_requests(f.service, kCheckPath), after_stop);
}

TEST(TokenUpkeep, GoesAtOnceWhileACheckRunsAndThatCheckChangesNothing) {
    UpkeepFixture f({.period = 30ms, .jitter_seconds = [] { return 0; }});
    // The next check is held up, then answers that a refresh is due.
    f.service.inject_fault({{"path", kCheckPath},
                            {"delay_ms", 1000},
                            {"body", R"({"code":1,"data":{"expires_in":1}})"}});
    f.upkeep->start();
    // The first check is timed by this thread and runs on a worker, held up, then refreshes.
    ASSERT_TRUE(f.loop.run_until([&] { return count_requests(f.service, kRefreshPath) == 1; }, 5s));
    ASSERT_TRUE(f.loop.run_until([&] { return f.session.token() != f.token; }, 5s));
    ASSERT_NE(f.session.token(), f.token);
    const auto current = f.session.token();
    const std::string stored = test::read_file(f.store.token_path());
    f.service.inject_fault({{"path", kCheckPath},
                            {"delay_ms", 3000},
                            {"body", R"({"code":1,"data":{"expires_in":1}})"}});
    std::this_thread::sleep_for(300ms);  // the next check, on a timer thread, is in flight
    const auto before = std::chrono::steady_clock::now();
    f.upkeep.reset();
    // Gone without waiting for the held check (3 s); the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
    std::this_thread::sleep_for(3200ms);
    EXPECT_EQ(count_requests(f.service, kRefreshPath), 1);
    EXPECT_EQ(f.session.token(), current);
    EXPECT_EQ(test::read_file(f.store.token_path()), stored);
}

TEST(TokenUpkeep, LogoutRevokesTheTokenAndClearsIt) {
    UpkeepFixture f;
    log::Capture log;
    f.upkeep->logout();
    ASSERT_TRUE(f.loop.run_until([&] { return f.restarts.load() == 1; }, 5s));
    EXPECT_EQ(f.session.token(), std::nullopt);
    EXPECT_EQ(f.store.get_token(), std::optional<std::string>(""));
    EXPECT_TRUE(log.contains("账号登出"));
    AccountApi api(f.service.config());
    EXPECT_FALSE(api.fetch_profile(f.token));
}

TEST(TokenUpkeep, LogoutWithTheServiceUnreachableStillClearsTheToken) {
    TempDir dir;
    service::ServiceConfig unreachable{"https://127.0.0.1:1", {}, "u.localhost", "d.localhost"};
    UpkeepFixture f({}, unreachable);
    f.upkeep->logout();
    ASSERT_TRUE(f.loop.run_until([&] { return f.restarts.load() == 1; }, 5s));
    EXPECT_EQ(f.session.token(), std::nullopt);
    EXPECT_EQ(f.store.get_token(), std::optional<std::string>(""));
    EXPECT_FALSE(nlohmann::json::parse(test::read_file(f.store.token_path())).contains("token"));
}

// Presses of "登出" while the service is still answering the first one change nothing: one
// request, one restart. Only a restart that could not start the new instance lets the player
// log out again.
TEST(TokenUpkeep, FurtherLogoutsWhileOneRunsAreIgnored) {
    for (bool restart_works : {true, false}) {
        SCOPED_TRACE(restart_works ? "restart works" : "restart fails");
        UpkeepFixture f;
        f.restart_works = restart_works;
        f.service.inject_fault({{"path", kLogoutPath}, {"delay_ms", 800}});
        f.upkeep->logout();
        EXPECT_TRUE(f.upkeep->logout_running());
        f.loop.run_for(100ms);
        f.upkeep->logout();
        f.upkeep->logout();
        ASSERT_TRUE(f.loop.run_until([&] { return f.restarts.load() == 1; }, 10s));
        f.loop.run_for(300ms);  // room for any other request to have arrived
        EXPECT_EQ(count_requests(f.service, kLogoutPath), 1);
        EXPECT_EQ(f.restarts.load(), 1);
        EXPECT_EQ(f.upkeep->logout_running(), restart_works);
        f.upkeep->logout();
        if (restart_works) {
            f.loop.run_for(300ms);
            EXPECT_EQ(f.restarts.load(), 1);
        } else {
            EXPECT_TRUE(f.loop.run_until([&] { return f.restarts.load() == 2; }, 10s));
        }
    }
}

// The interface thread stays free while the service is slow: the first check and the logout
// wait for it on workers, and what the interface thread was asked to do meanwhile runs at once.
TEST(TokenUpkeep, ASlowServiceNeverHoldsTheInterfaceThread) {
    struct Case {
        const char* name;
        const char* path;
        std::function<void(UpkeepFixture&)> act;
        std::function<bool(UpkeepFixture&)> done;
    };
    const Case cases[] = {
        {"first check", kCheckPath, [](UpkeepFixture& f) { f.upkeep->start(); },
         // The next check follows only once the held-up one is over.
         [](UpkeepFixture& f) { return count_requests(f.service, kCheckPath) >= 2; }},
        {"logout", kLogoutPath, [](UpkeepFixture& f) { f.upkeep->logout(); },
         [](UpkeepFixture& f) { return f.restarts.load() == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpkeepFixture f({.period = 10ms, .jitter_seconds = [] { return 0; }});
        f.service.inject_fault({{"path", c.path}, {"delay_ms", 1500}});
        c.act(f);
        // Let the timer fire and the worker reach the held-up service.
        f.loop.run_for(100ms);
        std::atomic<bool> clicked{false};
        const auto before = std::chrono::steady_clock::now();
        f.loop.post([&] { clicked = true; });
        ASSERT_TRUE(f.loop.run_until([&] { return clicked.load(); }, 5s));
        EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
        EXPECT_FALSE(c.done(f)) << "the service should still be holding its answer";
        EXPECT_TRUE(f.loop.run_until([&] { return c.done(f); }, 10s));
        f.upkeep->stop();
    }
}

}  // namespace
}  // namespace varnel::account
