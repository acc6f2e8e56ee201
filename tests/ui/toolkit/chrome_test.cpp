#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include "support/ui_test.h"
#include "ui/toolkit/chrome.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/screenshot.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {
namespace {

class Chrome : public ::testing::Test {
  protected:
    void SetUp() override {
        window = new ManagedToplevel(nullptr, "chrome", wxBORDER_NONE | wxFRAME_SHAPED,
                                     wxPoint(200, 150), wxSize(400, 300));
        install_theme(window);
    }
    void TearDown() override {
        chrome.reset();
        if (window) window->Destroy();
        test::pump(30);
    }
    void show() {
        window->Show();
        ASSERT_TRUE(test::pump_until([&] { return window->IsShownOnScreen(); }));
        ASSERT_TRUE(test::wait_until_mapped(window));
        test::pump(100);
    }

    ManagedToplevel* window = nullptr;
    std::unique_ptr<FramelessChrome> chrome;
};

TEST_F(Chrome, RegionIsSetOnceUntilTheSizeChanges) {
    chrome = std::make_unique<FramelessChrome>(window, 10);
    show();
    ASSERT_TRUE(test::pump_until([&] { return chrome->regions_set() == 1; }));
    chrome->apply();
    chrome->apply();
    EXPECT_EQ(chrome->regions_set(), 1);
    EXPECT_TRUE(window->IsShown());

    // The corner pixel shows what is behind the window, the middle the window.
    window->Refresh();
    window->Update();
    test::pump(60);
    const wxImage p = capture_window(window);
    EXPECT_FALSE(test::near(test::pixel(p, 0, 0), colour(BG), 2));
    EXPECT_TRUE(test::near(test::pixel(p, 200, 150), colour(BG)));

    window->SetSize(500, 320);
    ASSERT_TRUE(test::pump_until([&] { return chrome->regions_set() == 2; }));
    test::pump(60);
    EXPECT_EQ(chrome->regions_set(), 2);
}

TEST_F(Chrome, DraggingAHandleMovesTheWindowWithThePointer) {
    chrome = std::make_unique<FramelessChrome>(window);
    auto* handle = new Label(window, u8("拖动这里"));
    handle->SetSize(0, 0, 200, 40);
    chrome->bind_drag(handle);
    show();
    const wxPoint start = window->GetPosition();
    wxUIActionSimulator sim;
    test::move_pointer(handle->GetScreenPosition() + wxPoint(20, 20));
    sim.MouseDown();
    test::pump(50);
    EXPECT_TRUE(chrome->dragging());
    test::move_pointer(handle->GetScreenPosition() + wxPoint(60, 50));
    test::move_pointer(start + wxPoint(20 + 120, 20 + 70));
    sim.MouseUp();
    test::pump(80);
    EXPECT_FALSE(chrome->dragging());
    EXPECT_EQ(window->GetPosition(), start + wxPoint(120, 70));
}

TEST_F(Chrome, CenterUsesTheWorkAreaOfTheWindowsMonitor) {
    chrome = std::make_unique<FramelessChrome>(window);
    show();
    chrome->center();
    test::pump(50);
    const wxRect work = wxDisplay(0u).GetClientArea();
    EXPECT_EQ(window->GetPosition(),
              wxPoint(work.x + (work.width - 400) / 2, work.y + (work.height - 300) / 2));
}

TEST_F(Chrome, ActivateShowsAHiddenWindowAndDetachStopsEverything) {
    chrome = std::make_unique<FramelessChrome>(window, 8);
    chrome->activate_startup(true);  // started minimised: stays hidden
    test::pump(50);
    EXPECT_FALSE(window->IsShown());
    chrome->activate_startup(false);  // a hidden window is not in its normal state
    test::pump(50);
    EXPECT_FALSE(window->IsShown());
    chrome->activate();
    ASSERT_TRUE(test::pump_until([&] { return window->IsShownOnScreen(); }));
    EXPECT_GE(chrome->regions_set(), 1);

    chrome->detach();
    const int regions = chrome->regions_set();
    window->SetSize(450, 350);
    chrome->activate();
    test::pump(100);
    EXPECT_EQ(chrome->regions_set(), regions);
}

TEST_F(Chrome, DestroyingAManagedWindowCancelsItsPendingCallbacks) {
    show();
    int ran = 0;
    window->call_later(10, [&] { ++ran; });
    ASSERT_TRUE(test::pump_until([&] { return ran == 1; }));
    window->call_later(150, [&] { ++ran; });
    window->call_later(200, [&] { ++ran; });
    EXPECT_EQ(window->pending_calls(), 2u);
    window->Destroy();
    window = nullptr;
    test::pump(400);
    EXPECT_EQ(ran, 1);
}

TEST_F(Chrome, ACancelledCallbackNeverRuns) {
    show();
    bool ran = false;
    const int id = window->call_later(20, [&] { ran = true; });
    window->cancel(id);
    EXPECT_EQ(window->pending_calls(), 0u);
    test::pump(120);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace varnel::ui
