// The program update's progress card in a real window, fed by a real update manager against
// the stand-in service: its geometry, the growing percentage and bar of a slowed transfer,
// "0%" with a speed when no length is sent, the failed card with its two ways on, and a long
// status that stays inside the card.
#include <gtest/gtest.h>

#include <wx/sizer.h>

#include "selfupdate/handover_routines.h"
#include "selfupdate/update_manager.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/ui_test.h"
#include "ui/bridge/wx_dispatcher.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"
#include "ui/update/update_card.h"

namespace varnel::ui {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

std::string text(const Label& l) { return l.text().utf8_string(); }

// A program release whose package is big enough for many blocks of a slowed transfer.
json slow_release() {
    std::string filler;
    std::uint32_t x = 12345;
    for (int i = 0; i < 60000; ++i) {
        x = x * 1103515245u + 12345u;
        filler += static_cast<char>('a' + (x >> 16) % 26);
    }
    return json{
        {"program", {{"version", "2.8.0"}, {"files", {{"VarnelUpdater/filler.txt", filler}}}}}};
}

class UpdateCardTest : public test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The main area under the header of the 1040 x 800 window.
        frame->SetSize(wxSize(WINDOW_WIDTH, WINDOW_HEIGHT - 80));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        UpdateCardActions actions;
        actions.retry = [this] {
            ++retries;
            if (manager) manager->retry_download();
        };
        actions.go_on = [this] {
            ++go_ons;
            if (manager) manager->continue_without_update();
        };
        card = new UpdateCard(host, actions);
        sizer->Add(card, 1, wxEXPAND);
        host->SetSizer(sizer);
        auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
        frame_sizer->Add(host, 1, wxEXPAND);
        frame->SetSizer(frame_sizer);
        show();
        fs::create_directories(dir / "tmp");
    }
    void TearDown() override {
        manager.reset();
        WindowTest::TearDown();
    }
    void start(varnel::test::StandInService& service) {
        selfupdate::UpdateContext c;
        c.service = service.config();
        c.running_executable = dir / "install" / selfupdate::app_executable_name();
        c.local_app_data = dir / "local";
        c.temp_folder = dir / "tmp";
        c.ui = &dispatcher;
        c.view = card;
        c.quit_delay = 10ms;
        manager = std::make_unique<selfupdate::UpdateManager>(
            "2.7.0", std::move(c), [this] { ++continued; }, false);
        std::thread([m = manager.get()] { m->check_for_updates(); }).detach();
    }
    int percent() const { return std::atoi(card->percent_label().text().utf8_string().c_str()); }

    varnel::test::TempDir dir;
    WxDispatcher dispatcher;
    UpdateCard* card = nullptr;
    std::unique_ptr<selfupdate::UpdateManager> manager;
    int retries = 0, go_ons = 0;
    std::atomic<int> continued = 0;
};

TEST_F(UpdateCardTest, ASlowedTransferGrowsThePercentageAndTheBarInTheCardsGeometry) {
    varnel::test::StandInService service(slow_release());
    service.inject_fault(
        {{"path_prefix", "/files/"}, {"block_delay_ms", 60}, {"block_bytes", 2048}});
    EXPECT_FALSE(card->IsShown());
    start(service);
    ASSERT_TRUE(test::pump_until([&] { return card->IsShownOnScreen(); }, 10000));
    EXPECT_EQ(text(card->target_label()), "新版本  v2.8.0");
    EXPECT_EQ(text(card->percent_label()), "0%");
    test::shot(card, "card-0-percent");

    // Geometry: 78 % of the main area less its margins, centred at half its width and 40 % of
    // its height.
    const wxSize area = card->GetClientSize();
    const wxRect inner(18, 8, area.x - 36, area.y - 32);
    const wxRect box = card->card().GetRect();
    EXPECT_NEAR(box.width, inner.width * 0.78, 1);
    EXPECT_NEAR(box.x + box.width / 2.0, inner.x + inner.width / 2.0, 1);
    EXPECT_NEAR(box.y + box.height / 2.0, inner.y + inner.height * 0.4, 1);

    std::vector<int> seen;
    ASSERT_TRUE(test::pump_until(
        [&] {
            const int p = percent();
            if (seen.empty() || seen.back() != p) seen.push_back(p);

            if (p > 30 && p < 70 && seen.size() < 100) {
                static bool taken = false;
                if (!taken) {
                    taken = true;
                    test::shot(card, "card-mid-way");
                    // The bar's fill reaches the percentage: accent before it, track after.
                    const wxImage img = test::shot(&card->card(), "card-mid-way-box");
                    EXPECT_NEAR(card->bar_fraction(), p / 100.0, 0.011);
                }
            }
            return card->go_on_button().IsShownOnScreen() || p == 100;
        },
        30000));
    std::string steps;
    for (int s : seen) steps += std::to_string(s) + " ";
    ASSERT_GE(seen.size(), 4u) << "the percentage did not grow in steps: " << steps;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(text(card->transfer_label()).starts_with("下载速度  "));
}

TEST_F(UpdateCardTest, NoLengthShowsZeroPercentWithASpeed) {
    varnel::test::StandInService service(slow_release());
    service.inject_fault({{"path_prefix", "/files/"},
                          {"omit_content_length", true},
                          {"block_delay_ms", 40},
                          {"block_bytes", 4096}});
    start(service);
    bool saw_speed = false;
    ASSERT_TRUE(test::pump_until(
        [&] {
            EXPECT_EQ(text(card->percent_label()), "0%");
            saw_speed = saw_speed || text(card->transfer_label()).starts_with("下载速度  ");
            return text(card->status_label()) != "发现新版本: 2.8.0" &&
                   !text(card->status_label()).starts_with("开始下载") && saw_speed;
        },
        30000));
    EXPECT_TRUE(saw_speed);
}

TEST_F(UpdateCardTest, ACutTransferLeavesAFailedCardWithRetryAndTheWayOn) {
    varnel::test::StandInService service(slow_release());
    service.inject_fault({{"path_prefix", "/files/"}, {"truncate_at", 20000}, {"times", 2}});
    start(service);
    ASSERT_TRUE(test::pump_until([&] { return card->retry_button().IsShownOnScreen(); }, 30000));
    EXPECT_TRUE(text(card->status_label()).starts_with("下载失败: ")) << text(card->status_label());
    EXPECT_EQ(card->retry_button().text().utf8_string(), "重新下载");
    EXPECT_EQ(card->go_on_button().text().utf8_string(), "继续登录");
    test::shot(card, "card-failed");
    // The card stays below the top of its area: it never covers the header above it.
    EXPECT_GE(card->card().GetPosition().y, 8);

    // A real click on "重新下载" runs a second attempt, which the second cut fails again.
    const wxRect retry = card->retry_button().GetScreenRect();
    test::click_at(wxPoint(retry.x + retry.width / 2, retry.y + retry.height / 2));
    ASSERT_TRUE(test::pump_until([&] { return retries == 1; }, 5000));
    ASSERT_TRUE(test::pump_until([&] { return card->retry_button().IsShownOnScreen(); }, 30000));
    const wxRect go_on = card->go_on_button().GetScreenRect();
    test::click_at(wxPoint(go_on.x + go_on.width / 2, go_on.y + go_on.height / 2));
    ASSERT_TRUE(test::pump_until([&] { return continued == 1; }, 5000));
    EXPECT_FALSE(card->IsShown());
}

TEST_F(UpdateCardTest, AStartWithoutAnUpdateMakesNoCardWidgetsAndTheFirstShownModelDrawsThem) {
    // The check found nothing: hidden models only, and no widgets made for them.
    selfupdate::UpdateViewModel model("2.7.0");
    card->show_update(model);
    test::pump(30);
    EXPECT_FALSE(card->has_widgets());
    EXPECT_FALSE(card->IsShown());
    EXPECT_TRUE(card->GetChildren().empty());

    model.visible = true;
    model.target_line = "新版本  v2.8.0";
    model.status = "发现新版本: 2.8.0";
    model.percent_text = "0%";
    card->show_update(model);
    ASSERT_TRUE(test::pump_until([&] { return card->IsShownOnScreen(); }, 3000));
    EXPECT_TRUE(card->has_widgets());
    EXPECT_EQ(text(card->target_label()), "新版本  v2.8.0");
    EXPECT_EQ(text(card->status_label()), "发现新版本: 2.8.0");
    EXPECT_EQ(text(card->percent_label()), "0%");
    const wxRect box = card->card().GetRect();
    const wxRect inner(18, 8, card->GetClientSize().x - 36, card->GetClientSize().y - 32);
    EXPECT_NEAR(box.width, inner.width * 0.78, 1);
    EXPECT_GT(box.height, 100);
    EXPECT_TRUE(card->status_label().IsShownOnScreen());
}

TEST_F(UpdateCardTest, ALongStatusWrapsInsideTheCard) {
    selfupdate::UpdateViewModel model("2.7.0");
    model.visible = true;
    model.failed = true;
    model.status = "下载失败: ";
    for (int i = 0; i < 60; ++i) model.status += "连接被服务器重置，无法继续下载更新文件。";
    card->show_update(model);
    test::pump(50);
    const wxRect box = card->card().GetRect();
    const wxRect status = card->status_label().GetRect();
    EXPECT_LE(status.GetRight(), box.width);
    EXPECT_LE(status.GetBottom(), box.height);
    EXPECT_GE(box.y, 8);
    EXPECT_LE(box.GetBottom(), card->GetClientSize().y);
    const std::string shown = text(card->status_label());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), UpdateCard::kMaxStatusLines - 1);
    EXPECT_TRUE(shown.ends_with("…"));
    test::shot(card, "card-long-status");
}

}  // namespace
}  // namespace varnel::ui
