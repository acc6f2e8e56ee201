// The main window of the real program after sign-in, on private X servers with a tray host and
// driven through xdotool: without a window manager (bare Xvfb) and under openbox, a real one,
// for minimising, restoring, raising from the tray and the second-instance activation.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "support/main_window_layout.h"
#include "support/program_session.h"

using namespace std::chrono_literals;
using namespace varnel::test::main_window;
using varnel::test::colour_near;
using varnel::test::kMainWindowTitle;
using varnel::test::ProgramSession;
using varnel::test::wait_until;
using varnel::test::XSession;

namespace {

// The files `pid` has mapped.
std::set<std::string> mapped_files(long pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos) files.insert(line.substr(slash));
    }
    return files;
}

class MainWindowProgram : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { s.sign_in_before(); }
    // The window once the shell stands in it, laid out at its size: the navigation bar's
    // outline in the header.
    XSession::Rect signed_in(XSession::Window w) {
        XSession::Rect r;
        EXPECT_TRUE(wait_until(
            [&] {
                r = x.geometry(w);
                return nav_left(x, r) > 0;
            },
            20s))
            << s.log();
        return r;
    }
    // The middle of navigation button `i` on the screen, and a point 6 px below its top (clear
    // of its text).
    std::pair<int, int> nav_button(const XSession::Rect& r, int left, std::size_t i) {
        return {r.x + nav_centre(left, static_cast<int>(i)), r.y + 10 + 4 + 6};
    }
    // Does `action` until `done` holds, again while it does not after `each`, `tries` times in
    // all: a press can reach a window still busy laying itself out, a tray menu can open after
    // the keys meant for it. `each` is far longer than the window takes on a loaded machine:
    // an action is repeated when its first go was lost, not when it was only late.
    static bool until_done(const std::function<void()>& action, const std::function<bool()>& done,
                           int tries = 3, std::chrono::milliseconds each = 10s) {
        for (int i = 0; i < tries; ++i) {
            action();
            if (wait_until(done, each)) return true;
        }
        return false;
    }

    // The tray menu's show/hide entry, until the window is `back`. The menu is opened again
    // only while the window stays away, after closing one the first keys may have missed.
    bool restore_from_tray(XSession::Window tray, const std::function<bool()>& back) {
        bool again = false;
        return until_done(
            [&] {
                if (std::exchange(again, true)) x.keys("Escape");
                s.tray_menu(tray, 0);
            },
            back);
    }

    ProgramSession s{true, GetParam()};
    XSession& x = s.x;
};

TEST_P(MainWindowProgram, StoredTokenGoesStraightToTheBorderlessWindowWhoseHeaderDragsIt) {
    auto p = s.start();
    auto w = s.main_window(*p);
    XSession::Rect r = signed_in(w);
    EXPECT_TRUE(s.service().control("state")["logins"].empty()) << "a login code was asked for";
    EXPECT_EQ(r.width, 1040);
    EXPECT_EQ(r.height, 800);
    EXPECT_TRUE(x.undecorated(w));
    if (GetParam()) {
        const auto extents = x.frame_extents(w);
        EXPECT_EQ(extents, (std::vector<long>{0, 0, 0, 0}));
    }

    // The signed-in program's start-up work on the interface thread is over once its first
    // automatic backup (750 ms after the core started) has run; a press during that work would
    // reach the window after the pointer had moved on.
    ASSERT_TRUE(s.wait_for_log("开始备份", 10s));
    // Every text so far is the program's own: drawn in its own font, the system's CJK faces
    // never opened.
    std::string fonts;
    for (const auto& file : mapped_files(p->pid())) {
        if (file.ends_with(".otf") || file.ends_with(".ttc")) fonts += file + "\n";
    }
    EXPECT_NE(fonts.find("/_internal/fonts/VarnelUISans-Regular.otf"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("/_internal/fonts/VarnelUISans-Bold.otf"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("NotoSansCJK"), std::string::npos) << fonts;
    // The title drags the window by the pointer's distance.
    x.drag(r.x + 80, r.y + 30, r.x + 80 + 70, r.y + 30 + 45);
    XSession::Rect moved;
    EXPECT_TRUE(wait_until(
        [&] {
            moved = x.geometry(w);
            return moved.x == r.x + 70 && moved.y == r.y + 45;
        },
        20s))
        << moved.x << "," << moved.y << " from " << r.x << "," << r.y;
    r = x.geometry(w);

    // Each navigation click highlights its button alone.
    const int left = nav_left(x, r);
    ASSERT_GT(left, 0);
    for (std::size_t clicked : {3u, 4u, 1u, 2u, 0u}) {
        auto [cx, cy] = nav_button(r, left, clicked);
        x.click_at(cx, r.y + 32);
        x.mouse_move(r.x + 500, r.y + 700);  // no hover look
        std::string seen_colours;
        auto highlighted_alone = [&] {
            seen_colours.clear();
            bool alone = true;
            for (std::size_t i = 0; i < kNavWidths.size(); ++i) {
                auto [bx, by] = nav_button(r, left, i);
                const auto seen = x.pixel(bx, by);
                char text[16];
                std::snprintf(text, sizeof text, "%06x ", seen);
                seen_colours += text;
                alone = alone && colour_near(seen, i == clicked ? kNavSelected : kNavBackground);
            }
            return alone;
        };
        EXPECT_TRUE(wait_until(highlighted_alone, 10s))
            << "clicked " << clicked << ", the buttons show " << seen_colours;
    }
}

TEST_P(MainWindowProgram, CloseHidesToTheTrayAndTheTrayBringsItBack) {
    auto p = s.start();
    auto w = s.main_window(*p);
    const XSession::Rect r = signed_in(w);
    auto tray = s.tray_icon(*p);
    auto [cx, cy] = close_button(r);
    ASSERT_TRUE(until_done([&] { x.click_at(cx, cy); },
                           [&] { return x.visible_windows(p->pid()).empty(); }));
    EXPECT_TRUE(p->running());
    ASSERT_TRUE(restore_from_tray(tray, [&] { return s.shown(*p); }));
    auto back = x.geometry(*x.window_named(p->pid(), kMainWindowTitle));
    EXPECT_EQ(back.width, 1040);
    EXPECT_EQ(back.height, 800);
}

INSTANTIATE_TEST_SUITE_P(, MainWindowProgram, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "BareXvfb"; });

// What needs a window manager: minimising, and bringing a minimised window back.
class UnderOpenbox : public MainWindowProgram {};

TEST_P(UnderOpenbox, MinimiseThenTrayAndSecondInstanceRestoreTheWindow) {
    auto p = s.start();
    auto w = s.main_window(*p);
    XSession::Rect r = signed_in(w);
    auto tray = s.tray_icon(*p);
    auto restored = [&] { return x.wm_state(w) == 1 && s.shown(*p); };

    // "—" once the window stands laid out; pressed again while the window stays normal.
    auto minimise = [&] {
        r = signed_in(w);
        auto [mx, my] = minimise_button(r);
        if (until_done([&] { x.click_at(mx, my); }, [&] { return x.wm_state(w) == 3; }))
            return true;
        ADD_FAILURE() << "not minimised; state " << x.wm_state(w);
        return false;
    };
    // "—" minimises; the tray's entry restores it.
    ASSERT_TRUE(minimise());
    ASSERT_TRUE(restore_from_tray(tray, restored)) << "state " << x.wm_state(w);
    r = x.geometry(w);
    EXPECT_EQ(r.width, 1040);

    // The window manager's own activation (a task bar's click) restores it too.
    ASSERT_TRUE(minimise());
    ASSERT_TRUE(until_done([&] { x.activate(w); }, restored));
    EXPECT_TRUE(x.frame_extents(w) == (std::vector<long>{0, 0, 0, 0}));

    // A second start raises the minimised first one and ends.
    ASSERT_TRUE(minimise());
    auto second = s.start();
    EXPECT_EQ(second->wait(30s), 0);
    EXPECT_TRUE(wait_until(restored, 20s)) << "state " << x.wm_state(w);
    EXPECT_TRUE(wait_until([&] { return x.focus_within(w); }, 20s));
    EXPECT_TRUE(p->running());
}

INSTANTIATE_TEST_SUITE_P(, UnderOpenbox, ::testing::Values(true),
                         [](const auto&) { return "Openbox"; });

}  // namespace
