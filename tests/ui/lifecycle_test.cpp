// The tray program's life, driven like a user would: real program copies on a private X
// server with a real tray host, input through xdotool.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>

#include "platform/text.h"
#include "support/program_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::test::ChildProcess;
using varnel::test::install_program_copy;
using varnel::test::kMainWindowTitle;
using varnel::test::program_log;
using varnel::test::ProgramSession;
using varnel::test::wait_until;
using varnel::test::XSession;

namespace {

class Lifecycle : public ::testing::Test {
  protected:
    void SetUp() override { s.sign_in_before(); }

    ProgramSession s;
    XSession& x = s.x;
    const varnel::test::TempDir& dir = s.dir;
};

TEST_F(Lifecycle, SecondStartRaisesTheVisibleWindowAndExits) {
    const auto& exe = s.program();
    auto first = s.start_copy(exe);
    auto window = s.main_window(*first);
    s.tray_icon(*first);
    std::this_thread::sleep_for(300ms);  // past the window's own start-up activation
    x.focus_nothing();
    ASSERT_NE(x.focused(), window);
    auto second = s.start_copy(exe);
    EXPECT_EQ(second->wait(15s), 0);
    EXPECT_TRUE(wait_until([&] { return x.focused() == window; }, 5s));
    EXPECT_TRUE(first->running());
}

TEST_F(Lifecycle, SecondStartWhileHiddenInTrayTellsTheUser) {
    const auto& exe = s.program();
    auto first = s.start_copy(exe, {"--minimized"});
    s.tray_icon(*first);
    EXPECT_TRUE(x.visible_windows(first->pid()).empty());
    auto second = s.start_copy(exe);
    std::optional<XSession::Window> dialog;
    ASSERT_TRUE(wait_until(
        [&] { return (dialog = x.window_named(second->pid(), "程序已运行")).has_value(); }, 15s));
    EXPECT_TRUE(second->running());
    x.press_enter(*dialog);
    EXPECT_EQ(second->wait(10s), 0);
    EXPECT_TRUE(first->running());
}

TEST_F(Lifecycle, FormerExecutableNameInTheSameFolderBlocksASecondStart) {
    auto former = install_program_copy(dir / "app", "VarnelVIP");
    const auto& exe = s.program();
    auto first = s.start_copy(former, {"--minimized"});
    s.tray_icon(*first);
    auto second = s.start_copy(exe);
    std::optional<XSession::Window> dialog;
    ASSERT_TRUE(wait_until(
        [&] { return (dialog = x.window_named(second->pid(), "程序已运行")).has_value(); }, 15s));
    x.press_enter(*dialog);
    EXPECT_EQ(second->wait(10s), 0);
}

TEST_F(Lifecycle, CopyInAnotherFolderIsNotAnInstance) {
    auto first = s.start_copy(install_program_copy(dir / "one"), {"--minimized"});
    s.tray_icon(*first);
    auto second = s.start_copy(install_program_copy(dir / "two"));
    s.main_window(*second);
    EXPECT_TRUE(second->running());
}

// The sizes of the images in an .ico file (a width or height byte of 0 means 256), sorted.
std::vector<std::pair<int, int>> ico_sizes(const fs::path& file) {
    const std::string bytes = varnel::test::read_file(file);
    std::vector<std::pair<int, int>> sizes;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes.at(i)); };
    const std::size_t count = byte(4) | (byte(5) << 8);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        sizes.emplace_back(byte(entry) ? byte(entry) : 256,
                           byte(entry + 1) ? byte(entry + 1) : 256);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// The program folder may hold any characters (players install into folders named in Chinese):
// the window's icon is loaded from <folder>/_internal/icon/icon.ico all the same. A folder
// without the icon file shows that the check sees a failed load.
TEST_F(Lifecycle, ProgramFolderWithChineseCharactersLoadsItsIcon) {
    struct Case {
        const char* folder;
        bool icon_file;
    };
    for (const Case c :
         {Case{"魔兽插件 管家", true}, Case{"游戏/更新器 ✓", true}, Case{"图标缺失", false}}) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = dir.path() / varnel::platform::path_from_utf8(c.folder);
        auto exe = install_program_copy(folder);
        const fs::path icon_file = folder / "_internal" / "icon" / "icon.ico";
        const auto expected = ico_sizes(icon_file);
        ASSERT_FALSE(expected.empty());
        if (!c.icon_file) fs::remove(icon_file);

        auto p = s.start_copy(exe);
        auto window = s.main_window(*p);
        ASSERT_NE(window, 0u);
        std::vector<std::pair<int, int>> sizes;
        if (c.icon_file) {
            EXPECT_TRUE(wait_until([&] { return !(sizes = x.icon_sizes(window)).empty(); }, 10s));
            EXPECT_EQ(sizes, expected);
            EXPECT_EQ(program_log(folder).find("图标文件加载失败"), std::string::npos);
        } else {
            EXPECT_TRUE(wait_until(
                [&] { return program_log(folder).find("图标文件加载失败") != std::string::npos; },
                10s));
            EXPECT_TRUE(x.icon_sizes(window).empty());
        }
        p->terminate();
    }
}

TEST_F(Lifecycle, CloseHidesTrayBringsBackAndQuitEndsWithZero) {
    auto p = s.start();
    auto window = s.main_window(*p);
    auto tray = s.tray_icon(*p);
    x.request_close(window);
    ASSERT_TRUE(wait_until([&] { return x.visible_windows(p->pid()).empty(); }, 5s));
    EXPECT_TRUE(p->running());

    s.tray_menu(tray, 0);
    ASSERT_TRUE(
        wait_until([&] { return x.window_named(p->pid(), kMainWindowTitle).has_value(); }, 5s));

    x.click(tray, 1);  // the icon's own action toggles too
    ASSERT_TRUE(wait_until([&] { return x.visible_windows(p->pid()).empty(); }, 5s));

    s.tray_menu(tray, 2);
    EXPECT_EQ(p->wait(10s), 0);
    EXPECT_FALSE(x.tray_icon(p->pid()).has_value());
}

TEST_F(Lifecycle, RestartFromMinimizedShowsTheNewWindow) {
    const auto& exe = s.program();
    auto old = s.start_copy(exe, {"--minimized", "--keep-me"});
    auto tray = s.tray_icon(*old);
    s.tray_menu(tray, 1);
    EXPECT_EQ(old->wait(10s), 0);
    // The new instance is not our child; find it by its window.
    const auto pid = s.restarted_instance(old->pid());
    ASSERT_TRUE(pid.has_value()) << s.log();
    auto cmdline = varnel::test::read_file("/proc/" + std::to_string(*pid) + "/cmdline");
    EXPECT_NE(cmdline.find("--keep-me"), std::string::npos);
    EXPECT_EQ(cmdline.find("--minimized"), std::string::npos);
    EXPECT_EQ(s.log().find("重启时等待旧进程退出超时"), std::string::npos);
}

TEST_F(Lifecycle, RestartThatCannotStartTheNewInstanceStaysUpAndSaysWhy) {
    const auto& exe = s.program();
    auto p = s.start_copy(exe, {"--minimized"});
    auto tray = s.tray_icon(*p);
    fs::remove(exe);  // the running program keeps its image; a new one cannot start from it
    s.tray_menu(tray, 1);
    std::optional<XSession::Window> dialog;
    ASSERT_TRUE(wait_until(
        [&] { return (dialog = x.window_named(p->pid(), "重启程序失败")).has_value(); }, 15s))
        << s.log();
    EXPECT_TRUE(p->running());
    EXPECT_NE(s.log().find("重启程序失败"), std::string::npos);
    x.press_enter(*dialog);
    ASSERT_TRUE(wait_until([&] { return !x.window_named(p->pid(), "重启程序失败"); }, 5s));
    EXPECT_TRUE(p->running());
    s.tray_menu(tray, 2);
    EXPECT_EQ(p->wait(10s), 0);
}

TEST_F(Lifecycle, ParentIdThatEndedOrIsNoNumberCausesNoWait) {
    ChildProcess ended("/bin/true", {});
    ASSERT_EQ(ended.wait(5s), 0);
    for (std::string value : {std::string("abc"), std::to_string(ended.pid())}) {
        SCOPED_TRACE(value);
        auto started = std::chrono::steady_clock::now();
        auto p = s.start_copy(install_program_copy(dir / ("app-" + value)), {},
                              {{"VARNELUPDATER_RESTART_PARENT_PID", value}});
        s.main_window(*p);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }
}

TEST_F(Lifecycle, SmokeTestExitsWhileAnotherInstanceRuns) {
    const auto& exe = s.program();
    auto first = s.start_copy(exe, {"--minimized"});
    s.tray_icon(*first);
    // The signed-in first instance saves its settings (the first run is over); the smoke run
    // leaves the file as it finds it.
    const fs::path config = dir / "app" / "config.json";
    ASSERT_TRUE(wait_until(
        [&] {
            return fs::exists(config) &&
                   varnel::test::read_file(config).find("\"first\": false") != std::string::npos;
        },
        15s))
        << s.log();
    const std::string before = varnel::test::read_file(config);
    auto smoke = s.start_copy(exe, {"--build-smoke-test"});
    EXPECT_EQ(smoke->wait(10s), 0);
    EXPECT_TRUE(x.visible_windows(smoke->pid()).empty());
    EXPECT_EQ(varnel::test::read_file(config), before);
}

TEST(LifecycleWithoutTray, WindowShowsAndClosingQuits) {
    ProgramSession s(false);
    s.sign_in_before();
    auto p = s.start({"--minimized"});
    const auto window = s.main_window(*p);
    ASSERT_NE(window, 0u);
    s.x.request_close(window);
    EXPECT_EQ(p->wait(10s), 0);
}

TEST_F(Lifecycle, AStoredTokenStillAcceptedSignsInWithoutAskingForACode) {
    auto p = s.start();
    s.main_window(*p);
    ASSERT_TRUE(wait_until([&] { return s.log().find("登录成功") != std::string::npos; }, 15s))
        << s.log();
    EXPECT_TRUE(s.service().control("state")["logins"].empty());
}

TEST_F(Lifecycle, SignsInWithAScannedCodeAndStoresTheTokenEncrypted) {
    fs::remove_all(dir / "user" / "roaming");
    const auto& exe = s.program();
    auto p = s.start_copy(exe);
    s.main_window(*p);
    // The program asks for a code and shows it; the phone's scan happens at the service.
    ASSERT_TRUE(s.scan_pending_login());
    const fs::path token_file = dir / "user" / "roaming" / "VarnelVIP" / "token.json";
    ASSERT_TRUE(wait_until([&] { return s.log().find("登录成功") != std::string::npos; }, 15s))
        << s.log();
    ASSERT_TRUE(fs::exists(token_file));
    // Neither the file nor the log holds the token in the clear.
    auto requests = s.service().control("requests")["requests"];
    std::string token;
    for (const auto& r : requests)
        if (r.contains("headers") && r["headers"].contains("token")) token = r["headers"]["token"];
    ASSERT_FALSE(token.empty()) << requests.dump();
    EXPECT_EQ(varnel::test::read_file(token_file).find(token), std::string::npos);
    EXPECT_EQ(s.log().find(token), std::string::npos);
    EXPECT_TRUE(p->running());
}

// A configured authority file may be a bundle: the web view trusts every authority in it, as the
// HTTP client does, so the login page loads even when the service's authority is not the first.
TEST_F(Lifecycle, LoginPageLoadsWhenTheServiceAuthorityIsNotFirstInTheBundle) {
    fs::remove_all(dir / "user" / "roaming");
    varnel::test::StandInService other;
    const fs::path bundle = dir / "bundle.pem";
    varnel::test::write_file(bundle, varnel::test::read_file(other.ca_file()) +
                                         varnel::test::read_file(s.service().ca_file()));
    auto p = s.start({}, {{"VARNELUPDATER_CA_FILE", bundle.string()}});
    s.main_window(*p);
    auto page_requested = [&] {
        for (const auto& r : s.service().requests())
            if (r["path"] == "/login/qr") return true;
        return false;
    };
    EXPECT_TRUE(wait_until(page_requested, 20s)) << s.service().requests().dump() << "\n"
                                                 << s.log();
    EXPECT_EQ(s.log().find("WebView加载失败"), std::string::npos) << s.log();
}

// The web engine is loaded with the first login view only: a start with a stored sign-in maps
// neither the login module nor the engine's library. Its HTTPS requests go through the
// program's own libcurl (HTTP and HTTPS over the system's OpenSSL), never through a shared
// libcurl and the TLS, Kerberos, LDAP, SSH, HTTP/2 and IDN libraries that one brings.
TEST_F(Lifecycle, AStartWithAStoredSignInLoadsNeitherTheWebEngineNorASharedLibcurl) {
    auto p = s.start();
    s.main_window(*p);
    auto profile_asked = [&] {
        for (const auto& r : s.service().requests())
            if (r["path"] != "/login/qr" && r["headers"].contains("token")) return true;
        return false;
    };
    EXPECT_TRUE(wait_until(profile_asked, 20s)) << s.service().requests().dump();
    std::this_thread::sleep_for(1s);
    const std::string maps = varnel::test::read_file("/proc/" + std::to_string(p->pid()) + "/maps");
    ASSERT_NE(maps.find("libwx_gtk3u_core"), std::string::npos);
    ASSERT_NE(maps.find("libssl.so"), std::string::npos);
    for (const char* library :
         {"varnel_login_web", "libwebkit2gtk", "libcurl",  "libgnutls",    "libnettle",
          "libhogweed",       "libgmp",        "libtasn1", "libp11-kit",   "libkrb5",
          "libgssapi",        "libk5crypto",   "libldap",  "liblber",      "libsasl2",
          "libssh",           "libnghttp2",    "libidn2",  "libunistring", "libpsl",
          "librtmp"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    EXPECT_TRUE(p->running());
}

}  // namespace

namespace {

TEST(BuildSmokeTest, ExitsWithoutADisplayOnADamagedSettingsFile) {
    varnel::test::TempDir dir;
    const auto exe = install_program_copy(dir / "app");
    varnel::test::write_file(dir / "app" / "config.json", "{\"path\": [1, 2");
    ChildProcess p(exe, {"--build-smoke-test"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(p.wait(10s), 0);
    EXPECT_EQ(varnel::test::read_file(dir / "app" / "config.json"), "{\"path\": [1, 2");
    EXPECT_TRUE(fs::exists(dir / "app" / "logs" / "app.log"));
}

}  // namespace
