// The Windows tray program of the cross build, run under Wine on a private X server with a real
// tray host (Wine puts a Windows program's notification icon into the X tray), against the
// stand-in service over HTTPS, driven like a user would through xdotool.

#include <gtest/gtest.h>

#include <thread>

#include "windows_program.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::test::kWindowsTitle;
using varnel::test::wait_until;
using varnel::test::XSession;

namespace {

using WindowsTrayProgram = varnel::test::WindowsProgram;

TEST_F(WindowsTrayProgram, SignsInWithTheStoredTokenShowsItsIconAndQuitsFromTheTrayWithZero) {
    sign_in_before();
    auto p = start();
    auto window = main_window(*p);
    auto tray = icon();
    ASSERT_TRUE(log_shows("登录成功", 30s)) << log_text();
    EXPECT_TRUE(service.control("state")["logins"].empty()) << "asked for a sign-in code";
    std::this_thread::sleep_for(1s);  // the signed-in page drawn
    screenshot(window, "wine-main-window.png");

    tray_menu(*p, tray, 2);
    EXPECT_EQ(p->wait(20s), 0) << log_text();
    EXPECT_TRUE(wait_until([&] { return x.tray_icons().empty(); }, 10s)) << "the icon stayed";
}

TEST_F(WindowsTrayProgram, CloseHidesAndTheTrayIconBringsTheWindowBack) {
    sign_in_before();
    auto p = start();
    auto window = main_window(*p);
    auto tray = icon();
    // The borderless window's own "×" at the header's right end (18 px margin, 34 px wide,
    // header 10 px from the top and 44 px high).
    std::this_thread::sleep_for(1s);  // the header drawn
    const XSession::Rect r = x.geometry(window);
    x.click_at(r.x + r.width - 18 - 17, r.y + 10 + 22);
    ASSERT_TRUE(wait_until([&] { return !x.window_named(p->pid(), kWindowsTitle); }, 10s));
    EXPECT_TRUE(p->running());
    x.click(tray, 1);
    EXPECT_TRUE(
        wait_until([&] { return x.window_named(p->pid(), kWindowsTitle).has_value(); }, 10s));
    std::this_thread::sleep_for(1s);  // the window's activation done before the menu opens
    tray_menu(*p, tray, 2);
    EXPECT_EQ(p->wait(20s), 0) << log_text();
}

// The configured authority file is what the Windows program trusts (libcurl's OpenSSL back end
// verifies against it alone): with another authority's file the service's certificate is
// refused, no request gets through and the stored token is never even checked.
TEST_F(WindowsTrayProgram, ServiceCertificateFromAnotherAuthorityIsRefused) {
    sign_in_before();
    varnel::test::StandInService other;
    auto p = start({}, other.ca_file());
    main_window(*p);
    ASSERT_TRUE(
        wait_until([&] { return log_text().find("获取登录二维码失败") != std::string::npos; }, 30s))
        << log_text();
    const auto log = log_text();
    EXPECT_NE(log.find("检查更新失败: SSL"), std::string::npos) << log;
    EXPECT_EQ(log.find("登录成功"), std::string::npos) << log;
    EXPECT_TRUE(service.requests().empty()) << service.requests().dump();
}

TEST_F(WindowsTrayProgram, BuildSmokeTestExitsWithZero) {
    auto p = start({"--build-smoke-test"});
    EXPECT_EQ(p->wait(30s), 0);
    EXPECT_TRUE(x.tray_icons().empty());
}

}  // namespace
