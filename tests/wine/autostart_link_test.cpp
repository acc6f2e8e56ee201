// The settings page's auto-start switch of the Windows tray program under Wine, clicked on the
// screen: it writes a real shell link to the program with "--minimized" into the Startup folder
// of the Wine prefix, read back here from the link's bytes, and a second click removes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell_link.h"
#include "support/wine_prefix.h"
#include "windows_program.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::test::read_file;
using varnel::test::wait_until;
using varnel::test::XSession;

namespace {

// The switch's track colour while off and on (ui/toolkit/theme.h).
constexpr std::uint32_t kTrackOff = 0x344955;
constexpr std::uint32_t kTrackOn = 0x278da5;

class WindowsAutoStart : public varnel::test::WindowsProgram {
  protected:
    // The bounding box of the topmost group of `colour` pixels in `area` (the first switch of
    // the page); width 0 when there is none.
    XSession::Rect first_area_of(std::uint32_t colour, const XSession::Rect& area) {
        const auto pixels = x.capture(area);
        XSession::Rect box;
        int top = -1;
        for (int y = 0; y < area.height; ++y)
            for (int x0 = 0; x0 < area.width; ++x0) {
                if (pixels[static_cast<std::size_t>(y * area.width + x0)] != colour) continue;
                if (top < 0) {
                    top = y;
                    box = {area.x + x0, area.y + y, 1, 1};
                }
                if (y > top + 40) continue;  // a lower switch
                const int left = std::min(box.x, area.x + x0);
                const int right = std::max(box.x + box.width, area.x + x0 + 1);
                box = {left, box.y, right - left, area.y + y + 1 - box.y};
            }
        return box;
    }
    static std::string listing(const fs::path& folder) {
        std::string out;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            out += it->path().string() + "\n";
        return out;
    }
    fs::path link() { return prefix_->startup_folder() / "VarnelUpdater.exe.lnk"; }
    nlohmann::json config() { return nlohmann::json::parse(read_file(install / "config.json")); }
};

TEST_F(WindowsAutoStart, TheSettingsSwitchWritesAShellLinkInTheStartupFolderAndRemovesIt) {
    for (const auto& e : fs::directory_iterator(prefix_->startup_folder()))
        fs::remove_all(e.path());
    varnel::test::write_file(install / "config.json", R"({"first": false})");
    sign_in_before();
    auto p = start();
    auto window = main_window(*p);
    auto tray = icon();
    ASSERT_TRUE(log_shows("登录成功", 30s)) << log_text();
    XSession::Rect r;
    int left = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            r = x.geometry(window);
            return (left = nav_left(r)) > 0;
        },
        30s))
        << "no navigation bar in the header";

    auto [sx, sy] = nav_button(r, left, 3);  // "设置"
    x.click_at(sx, sy);
    const XSession::Rect page{r.x, r.y + 80, r.width, r.height - 160};
    XSession::Rect off;
    ASSERT_TRUE(wait_until([&] { return (off = first_area_of(kTrackOff, page)).width > 20; }, 10s))
        << "no switch on the settings page";
    std::this_thread::sleep_for(500ms);
    screenshot(window, "wine-settings-page.png");
    EXPECT_FALSE(fs::exists(link()));

    x.click_at(off.x + off.width / 2, off.y + off.height / 2);
    ASSERT_TRUE(wait_until([&] { return fs::exists(link()); }, 15s))
        << listing(prefix_->roaming_folder() / "Microsoft") << log_text();
    std::string why;
    const auto written = varnel::test::read_shell_link(link(), why);
    ASSERT_TRUE(written.has_value()) << why;
    EXPECT_EQ(written->target, varnel::test::windows_path(install / "VarnelUpdater.exe"));
    EXPECT_EQ(written->arguments, "--minimized");
    EXPECT_EQ(written->working_folder, varnel::test::windows_path(install));
    EXPECT_TRUE(wait_until([&] { return config().value("auto_start", false); }, 5s))
        << config().dump();
    // The switch shows on where it was off.
    EXPECT_TRUE(wait_until(
        [&] {
            const auto on = first_area_of(kTrackOn, off);
            return on.width > off.width / 2;
        },
        5s));
    x.mouse_move(r.x + 20, r.y + r.height - 20);  // no hover look on the picture
    std::this_thread::sleep_for(300ms);
    screenshot(window, "wine-settings-auto-start-on.png");

    x.click_at(off.x + off.width / 2, off.y + off.height / 2);
    EXPECT_TRUE(wait_until([&] { return !fs::exists(link()); }, 15s)) << log_text();
    EXPECT_TRUE(wait_until([&] { return !config().value("auto_start", true); }, 5s))
        << config().dump();
    tray_menu(*p, tray, 2);
    EXPECT_EQ(p->wait(20s), 0) << log_text();
}

}  // namespace
