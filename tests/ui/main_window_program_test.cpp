// The main window of the real program after sign-in, on private X servers with a tray host and
// driven through xdotool: without a window manager (bare Xvfb) and under openbox, a real one,
// for minimising, restoring, raising from the tray and the second-instance activation.

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "support/program_session.h"

using namespace std::chrono_literals;
using varnel::test::ChildProcess;
using varnel::test::colour_near;
using varnel::test::kMainWindowTitle;
using varnel::test::ProgramSession;
using varnel::test::wait_until;
using varnel::test::XSession;

namespace {

constexpr std::uint32_t kNavBackground = 0x152630;
constexpr std::uint32_t kNavSelected = 0x344f65;
constexpr std::uint32_t kNavOutline = 0x293e4b;
constexpr std::array kNavWidths = {104, 138, 104, 72, 72};

class MainWindowProgram : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { s.sign_in_before(); }
    // The window once the shell stands in it: the navigation bar's outline in the header.
    XSession::Rect signed_in(XSession::Window w) {
        XSession::Rect r;
        EXPECT_TRUE(wait_until(
            [&] {
                r = x.geometry(w);
                return nav_left(r) > 0;
            },
            20s))
            << s.log();
        return r;
    }
    // The navigation bar's left edge on the header's middle row, 0 when there is none.
    int nav_left(const XSession::Rect& r) {
        const int y = r.y + 10 + 22;
        for (int x0 = r.x + 150; x0 < r.x + 500; ++x0) {
            const auto p = x.pixel(x0, y);
            if (colour_near(p, kNavOutline, 3) || colour_near(p, kNavBackground, 3)) return x0;
        }
        return 0;
    }
    // The middle of navigation button `i`, and a point 6 px below its top (clear of its text).
    std::pair<int, int> nav_button(const XSession::Rect& r, int left, std::size_t i) {
        int start = left + 4;
        for (std::size_t k = 0; k < i; ++k) start += kNavWidths[k] + 1;
        return {start + kNavWidths[i] / 2, r.y + 10 + 4 + 6};
    }
    // The header's "—" and "×".
    std::pair<int, int> close_button(const XSession::Rect& r) {
        return {r.x + r.width - 18 - 17, r.y + 10 + 22};
    }
    std::pair<int, int> minimise_button(const XSession::Rect& r) {
        return {r.x + r.width - 18 - 34 - 4 - 17, r.y + 10 + 22};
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
    // The title drags the window by the pointer's distance.
    x.drag(r.x + 80, r.y + 30, r.x + 80 + 70, r.y + 30 + 45);
    XSession::Rect moved;
    EXPECT_TRUE(wait_until(
        [&] {
            moved = x.geometry(w);
            return moved.x == r.x + 70 && moved.y == r.y + 45;
        },
        5s))
        << moved.x << "," << moved.y << " from " << r.x << "," << r.y;
    r = x.geometry(w);

    // Each navigation click highlights its button alone.
    const int left = nav_left(r);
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
        EXPECT_TRUE(wait_until(highlighted_alone, 3s))
            << "clicked " << clicked << ", the buttons show " << seen_colours;
    }
}

TEST_P(MainWindowProgram, CloseHidesToTheTrayAndTheTrayBringsItBack) {
    auto p = s.start();
    auto w = s.main_window(*p);
    const XSession::Rect r = signed_in(w);
    auto tray = s.tray_icon(*p);
    auto [cx, cy] = close_button(r);
    x.click_at(cx, cy);
    ASSERT_TRUE(wait_until([&] { return x.visible_windows(p->pid()).empty(); }, 5s));
    EXPECT_TRUE(p->running());
    s.tray_menu(tray, 0);
    ASSERT_TRUE(wait_until([&] { return s.shown(*p); }, 5s));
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

    auto minimise = [&] {
        auto [mx, my] = minimise_button(r);
        x.click_at(mx, my);
        if (wait_until([&] { return x.wm_state(w) == 3; }, 5s)) return true;
        ADD_FAILURE() << "not minimised; state " << x.wm_state(w);
        return false;
    };
    // "—" minimises; the tray's entry restores it.
    ASSERT_TRUE(minimise());
    s.tray_menu(tray, 0);
    ASSERT_TRUE(wait_until([&] { return x.wm_state(w) == 1 && s.shown(*p); }, 5s))
        << "state " << x.wm_state(w);
    r = x.geometry(w);
    EXPECT_EQ(r.width, 1040);

    // The window manager's own activation (a task bar's click) restores it too.
    ASSERT_TRUE(minimise());
    x.activate(w);
    ASSERT_TRUE(wait_until([&] { return x.wm_state(w) == 1 && s.shown(*p); }, 5s));
    EXPECT_TRUE(x.frame_extents(w) == (std::vector<long>{0, 0, 0, 0}));

    // A second start raises the minimised first one and ends.
    ASSERT_TRUE(minimise());
    auto second = s.start();
    EXPECT_EQ(second->wait(15s), 0);
    EXPECT_TRUE(wait_until([&] { return x.wm_state(w) == 1 && s.shown(*p); }, 5s))
        << "state " << x.wm_state(w);
    EXPECT_TRUE(wait_until([&] { return x.focus_within(w); }, 5s));
    EXPECT_TRUE(p->running());
}

INSTANTIATE_TEST_SUITE_P(, UnderOpenbox, ::testing::Values(true),
                         [](const auto&) { return "Openbox"; });

}  // namespace
