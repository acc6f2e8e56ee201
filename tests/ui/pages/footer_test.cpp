// The footer's status line in the signed-in window with the real core controller, as the
// player reads it: a failed add-on check in the error colour, and the notice that the
// character overview is on its way.

#include <wx/uiaction.h>

#include "sync_pages_fixture.h"
#include "ui/pages/version_actions.h"
#include "ui/toolkit/screenshot.h"

namespace varnel::ui::test {
namespace {

int pixels_near(const wxImage& image, const wxColour& wanted) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (near(pixel(image, x, y), wanted, 30)) ++n;
    return n;
}

using FooterTest = SyncPagesTest;

// "检查更新" while the service cannot give the add-on list: the summary says so in red, never
// as a green success.
TEST_F(FooterTest, AnAddonCheckThatFailsReadsRedInTheStatusLine) {
    start(Start{});
    service.inject_fault({{"path", "/addons/cms/api.archives2/index"}, {"status", 503}});
    click(&shell().version_actions()->check_button());
    ASSERT_TRUE(pump_until([&] { return status_text() == "插件更新检查失败，请稍后重试"; }, 30000))
        << status_text();
    pump(100);
    const wxImage line = shot(shell().footer()->status_line().label(), "addon-check-failed");
    EXPECT_GT(pixels_near(line, colour(ERROR)), 20);
    EXPECT_EQ(pixels_near(line, colour(SUCCESS)), 0);
    shot(frame, "addon-check-failed-window");
}

// "角色总览" says that the window is on its way until the window is on the screen.
TEST_F(FooterTest, TheOverviewButtonSaysTheWindowIsOpeningUntilItIsShown) {
    start(Start{});
    Button* button = shell().overview_button();
    ASSERT_NE(button, nullptr);
    // The notice is looked for between events: the window shows itself 100 ms at the earliest
    // after the click (its first poll), so no wait may pass over the notice.
    move_pointer(centre(button));
    wxUIActionSimulator().MouseClick();
    ASSERT_TRUE(pump_until([&] { return !status_text().empty(); }, 5000));
    EXPECT_EQ(status_text(), "正在打开角色总览…");
    shot(frame, "overview-opening-notice");
    EXPECT_TRUE(pump_until([&] { return status_text().empty(); }, 20000)) << status_text();
}

}  // namespace
}  // namespace varnel::ui::test
