// The Windows tray program of the cross build, run under Wine on a private X server with a real
// tray host (Wine puts a Windows program's notification icon into the X tray), against the
// stand-in service over HTTPS, driven like a user would through xdotool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "account/token_manager.h"
#include "selfupdate/package_unpack.h"
#include "support/child_process.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/wine_prefix.h"
#include "support/x_session.h"
#include "varnel/version.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::test::ChildProcess;
using varnel::test::read_file;
using varnel::test::wait_until;
using varnel::test::windows_path;
using varnel::test::XSession;

namespace {

const std::string kTitle = std::string("VarnelUpdater v") + varnel::kVersion;

fs::path windows_package() {
    return varnel::test::windows_build_dir() / "package" /
           (std::string("VarnelUpdater-") + varnel::kVersion + ".zip");
}

class WindowsTrayProgram : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { prefix_ = new varnel::test::WinePrefix(prefix_dir_ / "wine"); }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }

    void SetUp() override {
        // The player's installation: the Windows package as released.
        ASSERT_TRUE(varnel::selfupdate::extract_package(windows_package(), dir / "unpacked"));
        fs::rename(dir / "unpacked" / "VarnelUpdater", install);
        fs::remove_all(prefix_->roaming_folder() / "VarnelVIP");
    }
    void TearDown() override { prefix_->end_all(); }

    // A token the service accepts, stored as an earlier sign-in would have: no web engine is
    // needed (Wine has none), the program goes straight to the signed-in page.
    void sign_in_before() {
        varnel::account::TokenManager store(prefix_->roaming_folder() / "VarnelVIP");
        ASSERT_TRUE(store.save_token(service.issue_token()));
    }

    std::unique_ptr<ChildProcess> start(std::vector<std::string> args = {},
                                        const fs::path& ca_file = {}) {
        return prefix_->start(install / "VarnelUpdater.exe", args,
                              {{"DISPLAY", x.display()},
                               {"VARNELUPDATER_SERVICE_URL", service.base_url()},
                               {"VARNELUPDATER_CA_FILE",
                                windows_path(ca_file.empty() ? service.ca_file() : ca_file)}},
                              dir / "output.txt");
    }
    std::string log_text() { return read_file_or_empty(install / "logs" / "app.log"); }
    static std::string read_file_or_empty(const fs::path& file) {
        return fs::exists(file) ? read_file(file) : std::string();
    }
    XSession::Window main_window(ChildProcess& p) {
        std::optional<XSession::Window> w;
        EXPECT_TRUE(
            wait_until([&] { return (w = x.window_named(p.pid(), kTitle)).has_value(); }, 60s))
            << "no main window; output:\n"
            << read_file_or_empty(dir / "output.txt") << log_text();
        return w.value_or(0);
    }
    XSession::Window icon() {
        std::vector<XSession::Window> icons;
        EXPECT_TRUE(wait_until([&] { return !(icons = x.tray_icons()).empty(); }, 30s))
            << "no icon in the tray";
        return icons.empty() ? 0 : icons.front();
    }
    // Opens the tray menu with a right click and picks the entry at `index` (0: show/hide,
    // 1: restart, 2: quit) with the mouse: Wine's menus take no keys sent to the X server.
    void tray_menu(ChildProcess& p, XSession::Window tray, int index) {
        const int entries = 3;
        auto before = x.visible_windows(p.pid());
        x.click(tray, 3);
        std::optional<XSession::Window> menu;
        ASSERT_TRUE(wait_until(
            [&] {
                for (auto w : x.visible_windows(p.pid()))
                    if (std::find(before.begin(), before.end(), w) == before.end() &&
                        x.name(w).empty())
                        menu = w;
                return menu.has_value();
            },
            10s))
            << "no tray menu";
        std::this_thread::sleep_for(300ms);
        // The menu's place on the screen, then a click in the middle of the entry.
        std::map<std::string, int> g;
        std::istringstream shell(varnel::test::run_command("DISPLAY=" + x.display() +
                                                           " xdotool getwindowgeometry --shell " +
                                                           std::to_string(*menu)));
        for (std::string line; std::getline(shell, line);) {
            auto eq = line.find('=');
            if (eq != std::string::npos) g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        }
        ASSERT_GT(g["HEIGHT"], 0) << "no geometry of the tray menu";
        varnel::test::run_command(
            "DISPLAY=" + x.display() + " xdotool mousemove " +
            std::to_string(g["X"] + g["WIDTH"] / 2) + " " +
            std::to_string(g["Y"] + g["HEIGHT"] * (2 * index + 1) / (2 * entries)) + " click 1");
    }
    void screenshot(XSession::Window w, const std::string& name) {
        const fs::path folder = varnel::test::windows_build_dir() / "screenshots";
        fs::create_directories(folder);
        int code = 1;
        varnel::test::run_command("DISPLAY=" + x.display() + " import -window " +
                                      std::to_string(w) + " '" + (folder / name).string() + "'",
                                  &code);
        EXPECT_EQ(code, 0) << "no screenshot " << name;
    }

    static inline varnel::test::TempDir prefix_dir_;
    static inline varnel::test::WinePrefix* prefix_ = nullptr;
    varnel::test::TempDir dir;
    fs::path install = dir / "VarnelUpdater";
    varnel::test::StandInService service;
    XSession x{true};
};

TEST_F(WindowsTrayProgram, SignsInWithTheStoredTokenShowsItsIconAndQuitsFromTheTrayWithZero) {
    sign_in_before();
    auto p = start();
    auto window = main_window(*p);
    auto tray = icon();
    ASSERT_TRUE(wait_until([&] { return log_text().find("登录成功") != std::string::npos; }, 30s))
        << log_text();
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
    x.request_close(window);
    ASSERT_TRUE(wait_until([&] { return !x.window_named(p->pid(), kTitle); }, 10s));
    EXPECT_TRUE(p->running());
    x.click(tray, 1);
    EXPECT_TRUE(wait_until([&] { return x.window_named(p->pid(), kTitle).has_value(); }, 10s));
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
