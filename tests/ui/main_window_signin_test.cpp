// Signing in inside the main window, with the real program on a private X server with a tray
// host and the stand-in service: the login view, then the shell with the account menu; and a
// slow service that never stops the window from answering.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <thread>

#include "account/account_api.h"
#include "platform/text.h"
#include "probe/program_probe.h"
#include "support/main_window_layout.h"
#include "support/program_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::test::colour_near;
using varnel::test::kMainWindowTitle;
using varnel::test::ProgramSession;
using varnel::test::wait_until;
using varnel::test::XSession;
using varnel::test::main_window::account_button_x;
using varnel::test::main_window::close_button;
using varnel::test::main_window::header_middle;
using varnel::test::main_window::white_box;

namespace {

constexpr std::uint32_t kBackground = 0x101c26;
constexpr std::uint32_t kPanel = 0x162731;
constexpr std::uint32_t kBorder = 0x2b424f;

// Without a stored token: the login view under the header (no account button), the web area
// exactly 360 x 420 and white, then the stand-in's scan leads to the shell with the account
// button, whose menu opens 6 px below it and closes on a second click, outside and on Escape.
TEST(MainWindowSignIn, LoginViewThenTheShellWithTheAccountMenu) {
    ProgramSession s{true, false, ProgramSession::Build::probed};  // its probe reads the button
    varnel::test::ProgramProbe probe{s.probe_folder()};
    XSession& x = s.x;
    auto p = s.start();
    const auto w = s.main_window(*p);
    ASSERT_NE(w, 0u);
    XSession::Rect r = x.geometry(w);

    std::array<int, 4> box{};
    EXPECT_TRUE(wait_until(
        [&] {
            box = white_box(x, r);
            return box[2] == 360 && box[3] == 420;
        },
        20s))
        << box[0] << "," << box[1] << " " << box[2] << "x" << box[3];
    // No account button in the header during login: the header's right part is plain.
    const int account_x = account_button_x(r);
    const int header_y = header_middle(r);
    EXPECT_TRUE(colour_near(x.pixel(account_x, header_y), kBackground, 3))
        << std::hex << x.pixel(account_x, header_y);

    ASSERT_TRUE(s.scan_pending_login());
    // The shell: the navigation bar, and the account button beside "—".
    ASSERT_TRUE(
        wait_until([&] { return colour_near(x.pixel(account_x, r.y + 10 + 8), kPanel, 3); }, 20s))
        << std::hex << x.pixel(account_x, r.y + 10 + 8) << "\n"
        << s.log();
    EXPECT_TRUE(wait_until([&] { return white_box(x, r)[2] <= 0; }, 5s)) << "the login view stayed";
    // The account button reads the stand-in account's nickname and "  ▾".
    varnel::test::ShownWindow shown;
    EXPECT_TRUE(probe.window_when(
        [](const varnel::test::ShownWindow& w) {
            return w.find("测试玩家  ▾", "Button").has_value();
        },
        5s, shown, kMainWindowTitle));

    // The menu: its outline starts 6 px below the button's bottom (48 px into the window).
    const int menu_top = r.y + 10 + 6 + 32 + 6;
    auto menu_open = [&] {
        return colour_near(x.pixel(account_x, menu_top), kBorder, 3) &&
               !colour_near(x.pixel(account_x, menu_top - 1), kBorder, 3);
    };
    auto menu_closed = [&] {
        return colour_near(x.pixel(account_x, menu_top + 3), kBackground, 3);
    };
    x.click_at(account_x, header_y);
    EXPECT_TRUE(wait_until(menu_open, 3s)) << std::hex << x.pixel(account_x, menu_top);
    std::this_thread::sleep_for(600ms);
    x.click_at(account_x, header_y);
    EXPECT_TRUE(wait_until(menu_closed, 3s));
    std::this_thread::sleep_for(600ms);
    x.click_at(account_x, header_y);
    EXPECT_TRUE(wait_until(menu_open, 3s));
    x.click_at(r.x + 500, r.y + 600);
    EXPECT_TRUE(wait_until(menu_closed, 3s));
    std::this_thread::sleep_for(600ms);
    x.click_at(account_x, header_y);
    EXPECT_TRUE(wait_until(menu_open, 3s));
    x.keys("Escape");
    EXPECT_TRUE(wait_until(menu_closed, 3s));
}

// One call of the service answers only after 10 s: meanwhile the window answers clicks ("×"
// hides it, the tray brings it back), whether the call belongs to the sign-in, the start of a
// signed-in program or the shell's first add-on pass; the program goes on once the answer comes
// (the call that follows it reaches the service 10 s after the slow one).
TEST(MainWindowSignIn, WindowAnswersWhileTheServiceIsSlow) {
    struct Case {
        const char* name;
        bool stored_token;
        std::string path;  // the slow call
        std::string next;  // the call that needs its answer
        bool in_shell;     // the click comes once the shell stands
    };
    const Case cases[] = {
        {"login address", false, varnel::account::kLoginAddressPath,
         varnel::account::kTokenByStatePath, false},
        {"start-up update check", true, "/addons/cms/api.archives/index",
         varnel::account::kProfilePath, false},
        {"profile", true, varnel::account::kProfilePath, "/addons/cms/api.archives2/index", false},
        {"add-on list", true, "/addons/cms/api.archives2/index", "/files/addons/Corvane-v1.2.0.zip",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSession s;
        XSession& x = s.x;
        if (c.stored_token) s.sign_in_before();
        // One configured flavour, so that the first add-on pass asks for the add-on list.
        const fs::path retail = s.dir / "game" / "_retail_";
        varnel::test::write_file(retail / "Wow.exe", "game");
        varnel::test::write_file(
            s.app() / "config.json",
            nlohmann::json{{"first", false},
                           {"path", {{"retail", varnel::platform::path_text(retail)}}}}
                .dump());
        s.service().inject_fault({{"path", c.path}, {"delay_ms", 10000}});
        s.program();
        // When each call first reached the service.
        std::map<std::string, std::chrono::steady_clock::time_point> arrived;
        auto seen = [&](const std::string& path) {
            const auto now = std::chrono::steady_clock::now();
            for (const auto& q : s.service().requests()) arrived.emplace(q.value("path", ""), now);
            return arrived.contains(path);
        };
        auto p = s.start();
        const auto w = s.main_window(*p);
        ASSERT_NE(w, 0u);
        const XSession::Rect r = x.geometry(w);
        if (c.in_shell) {
            const int account_x = account_button_x(r);
            ASSERT_TRUE(wait_until(
                [&] { return colour_near(x.pixel(account_x, r.y + 10 + 8), kPanel, 3); }, 8s));
        }
        ASSERT_TRUE(wait_until([&] { return seen(c.path); }, 8s));
        std::this_thread::sleep_for(500ms);  // the request is under way
        const auto [cx, cy] = close_button(r);
        x.click_at(cx, cy);
        EXPECT_TRUE(wait_until([&] { return x.visible_windows(p->pid()).empty(); }, 3s))
            << "the window did not answer during the slow request";
        const auto tray = s.tray_icon(*p);
        ASSERT_NE(tray, 0u);
        x.click(tray, 1);
        EXPECT_TRUE(wait_until([&] { return s.shown(*p); }, 3s));
        // Both answers came while the slow request was still held up.
        EXPECT_FALSE(seen(c.next)) << "the slow answer was not waited for";
        ASSERT_TRUE(wait_until([&] { return seen(c.next); }, 20s));
        EXPECT_GE(arrived[c.next] - arrived[c.path], 9500ms);
        EXPECT_TRUE(p->running());
    }
}

}  // namespace
