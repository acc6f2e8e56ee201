// "立即更新" in the running program's footer restarts it into the download of the newer program:
// the restarted process's window must show the progress card for as long as the download runs.
// The real tray program (its probed test build) on a private X server with openbox and a tray
// host, the stand-in service over HTTPS sending the package slowly; what the window holds is read
// through the probe, that the screen shows it from the pixels of the card's own rectangle, input
// is real pointer and key input through xdotool.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

#include "platform/text.h"
#include "probe/program_probe.h"
#include "sample_install/sample_install.h"
#include "support/child_process.h"
#include "support/program_session.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using varnel::test::ProgramProbe;
using varnel::test::ShownWidget;
using varnel::test::ShownWindow;
using varnel::test::wait_until;

namespace {

// The theme's colours (ui/toolkit/theme.h).
constexpr std::uint32_t kAccent = 0x20c8e8;
constexpr std::uint32_t kPanel = 0x162731;
constexpr std::uint32_t kBackground = 0x101c26;

class RestartIntoUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        varnel::sample::SampleOptions options;
        options.flavours = {"retail", "era"};
        game = varnel::sample::create_sample_install(session.dir / "game", options);
        service.set_scenario({{"program", {{"version", "2.7.0"}}}, {"addons", json::array()}});
        session.sign_in_before();
        const json config = {{"first", false},
                             {"auto_sync", false},
                             {"auto_backup", false},
                             {"auto_corvane", false},
                             {"auto_varnelx", false},
                             {"auto_ostravel", false},
                             {"path", {{"retail", path_of("retail")}}}};
        varnel::test::write_file(session.app() / "config.json", config.dump());
        program = session.start();
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << session.log() << "\n" << session.output();
    }
    std::string path_of(const std::string& flavour) const {
        return varnel::platform::path_text(game.flavour_dir(flavour));
    }
    void click(const ShownWidget& g) { x.click_at(g.centre_x(), g.centre_y()); }
    int pixels_near(const ShownWidget& g, std::uint32_t rgb, int tolerance) {
        int n = 0;
        for (auto p : x.capture({g.x, g.y, g.width, g.height}))
            n += varnel::test::colour_near(p, rgb, tolerance);
        return n;
    }
    void shot(const std::string& name, const ShownWindow& w) {
        session.screenshot(name, {w.x, w.y, w.width, w.height});
    }

    varnel::test::ProgramSession session{true, true, varnel::test::ProgramSession::Build::probed};
    varnel::test::XSession& x = session.x;
    varnel::test::StandInService& service = session.service();
    varnel::sample::SampleInstall game;
    ProgramProbe probe{session.probe_folder()};
    std::unique_ptr<varnel::test::ChildProcess> program;
};

// The card as the probe sees it: the progress bar and the percentage beside it, while the
// download has not reached its end.
struct CardSeen {
    std::optional<ShownWidget> area, frame, bar, percent;
    bool running() const { return area && frame && bar && percent && percent->text != "100%"; }
};

CardSeen card_of(const ShownWindow& w) {
    CardSeen c;
    for (const auto& g : w.widgets) {
        if (g.kind == "UpdateCard") c.area = g;
        if (g.kind == "ProgressBar") c.bar = g;
        if (g.kind == "Label" && g.text.ends_with("%") && g.fg == "#20c8e8") c.percent = g;
    }
    if (c.bar)
        for (const auto& g : w.widgets)
            if (g.kind == "Card" && g.x <= c.bar->x && g.x + g.width >= c.bar->x + c.bar->width &&
                g.y < c.bar->y && g.y + g.height > c.bar->y)
                c.frame = g;
    return c;
}

TEST_F(RestartIntoUpdate, UpdateNowRestartsIntoAWindowShowingTheDownloadsProgressCard) {
    probe.window_when([](const ShownWindow& s) {
        auto b = s.find("检查更新", "Button");
        return b && b->enabled;
    });
    // A newer program whose package (about 200 KiB the compression cannot shrink much) comes in
    // 8 KiB blocks 250 ms apart: the download lasts several seconds.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(23);
    std::string filler;
    for (int i = 0; i < 200 * 1024; ++i) filler += alphabet[random() % alphabet.size()];
    service.set_scenario(
        {{"program", {{"version", "2.8.0"}, {"files", {{"Other/filler.txt", filler}}}}},
         {"addons", json::array()}});
    service.inject_fault(
        {{"path_prefix", "/files/"}, {"block_delay_ms", 250}, {"block_bytes", 8192}});
    // A newly typed game folder runs the silent check, which finds it: "立即更新".
    ShownWindow w =
        probe.window_when([](const ShownWindow& s) { return s.find("经典旧世", "").has_value(); });
    auto entry = w.in_row("经典旧世", "Entry");
    ASSERT_TRUE(entry) << w.describe();
    click(*entry);
    std::this_thread::sleep_for(200ms);
    x.keys("ctrl+a BackSpace");
    varnel::test::run_command("DISPLAY=" + x.display() + " xdotool type --delay 2 -- '" +
                              path_of("era") + "' 2>/dev/null");
    x.keys("Return");
    w = probe.window_when(
        [](const ShownWindow& s) { return s.find("立即更新", "Button").has_value(); });
    shot("restart-update-now", w);
    click(*w.find("立即更新", "Button"));

    // The old process ends; the restarted one downloads the package at its start.
    ASSERT_EQ(program->wait(30s), std::optional<int>(0));
    const auto next = session.restarted_instance(program->pid());
    ASSERT_TRUE(next) << "no restarted instance";
    CardSeen card;
    w = probe.window_when(
        [&](const ShownWindow& s) {
            card = card_of(s);
            return card.running() && std::atoi(card.percent->text.c_str()) > 0;
        },
        30s);
    ASSERT_TRUE(card.running()) << w.describe();
    // The card lies in the window below the header, and the screen shows it: the card's own
    // fill around the bar, the bar's track and the percentage in the accent colour.
    EXPECT_GE(card.frame->y, w.y + 50) << w.describe();
    EXPECT_LE(card.frame->y + card.frame->height, w.y + w.height);
    EXPECT_TRUE(wait_until([&] { return pixels_near(*card.percent, kAccent, 30) > 8; }, 5s))
        << "the percentage is not on the screen";
    const ShownWidget frame = *card.frame;
    const int panel = pixels_near(frame, kPanel, 4);
    EXPECT_GT(panel, frame.width * frame.height / 2) << "the card's fill is not on the screen";
    EXPECT_LT(pixels_near(frame, kBackground, 2), frame.width * frame.height / 4);
    shot("restart-update-card", w);
}

}  // namespace
