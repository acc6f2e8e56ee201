#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <optional>
#include <thread>

#include "app/log.h"
#include "support/temp_dir.h"

#include "support/ui_test.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/screenshot.h"
#include "ui/toolkit/scroll_frame.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {
namespace {

// Answers the next dialog(s) with real input once they are shown, after `inspect` has looked.
class Dialogs : public ::testing::Test {
  protected:
    void TearDown() override {
        MessageDialog::set_shown_hook({});
        set_main_window(nullptr);
        test::pump(30);
    }

    // The hook runs inside the dialog's modal loop; the input it sends arrives there.
    void answer(std::function<void(MessageDialog&)> act) {
        MessageDialog::set_shown_hook([this, act](MessageDialog& d) {
            ++shown;
            height = d.GetSize().y;
            width = d.GetSize().x;
            bar = d.text_view()->bar_shown();
            title = d.title_label()->text();
            // The keyboard goes to the window under the pointer's focus: rest the pointer on it.
            test::move_pointer(d.GetScreenPosition() + wxPoint(d.GetSize().x / 2, 40));
            ready(d);
            guard(d);
            act(d);
        });
    }

    // Input sent before the server maps the dialog and routes the keys to it would be lost.
    static void ready(MessageDialog& d) {
        EXPECT_TRUE(test::wait_for_keys(&d)) << "the dialog never got the keyboard";
    }

    // A dialog the input did not reach fails the test instead of waiting for ever.
    static void guard(MessageDialog& d) {
        MessageDialog* dialog = &d;
        d.call_later(8000, [dialog] {
            ADD_FAILURE() << "the dialog was not answered";
            dialog->cancel();
        });
    }

    static void key(int code) { test::press_key(code); }
    static void click(wxWindow* w) {
        test::click_at(w->GetScreenPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2));
    }

    int shown = 0;
    int height = 0, width = 0;
    bool bar = false;
    wxString title;
};

TEST_F(Dialogs, EscapeAndCloseButtonGiveTheCancelValue) {
    answer([](MessageDialog&) { key(WXK_ESCAPE); });
    EXPECT_EQ(showinfo(u8("完成"), u8("已保存")), "ok");
    EXPECT_EQ(showwarning(u8("注意"), u8("磁盘空间不足")), "ok");
    EXPECT_FALSE(askyesno(u8("确认"), u8("要还原吗？")));
    EXPECT_FALSE(askretrycancel(u8("下载失败"), u8("网络错误")));

    answer([](MessageDialog& d) { click(d.close_button()); });
    EXPECT_EQ(showerror(u8("错误"), u8("出错了")), "ok");
    EXPECT_FALSE(askyesno(u8("确认"), u8("要还原吗？")));
    EXPECT_FALSE(askretrycancel(u8("下载失败"), u8("网络错误")));
    EXPECT_EQ(shown, 7);
}

TEST_F(Dialogs, ReturnChoosesTheDefaultAndDefaultNoMakesNoPrimary) {
    std::optional<bool> yes_primary, no_primary;
    answer([&](MessageDialog& d) {
        yes_primary = d.button("yes")->primary();
        no_primary = d.button("no")->primary();
        key(WXK_RETURN);
    });
    EXPECT_TRUE(askyesno(u8("确认"), u8("继续？")));
    EXPECT_TRUE(*yes_primary);
    EXPECT_FALSE(*no_primary);

    DialogOptions options;
    options.default_value = "no";
    EXPECT_FALSE(askyesno(u8("确认"), u8("继续？"), options));
    EXPECT_FALSE(*yes_primary);
    EXPECT_TRUE(*no_primary);

    answer([](MessageDialog& d) { click(d.button("retry")); });
    EXPECT_TRUE(askretrycancel(u8("下载失败"), u8("网络错误")));
}

TEST_F(Dialogs, HeightIs266ForAShortMessageAndTheScreenMinus80ForALongOne) {
    answer([](MessageDialog&) { key(WXK_ESCAPE); });
    showinfo(u8("提示"), u8("一行短消息"));
    EXPECT_EQ(width, 540);
    EXPECT_EQ(height, 266);
    EXPECT_FALSE(bar);

    wxString hundred;
    for (int i = 1; i <= 100; ++i) hundred += wxString::Format(u8("第 %d 行\n"), i);
    showinfo(u8("提示"), hundred);
    const int screen = wxDisplay(0u).GetGeometry().height;
    EXPECT_EQ(height, screen - 80);
    EXPECT_TRUE(bar);  // the text scrolls

    // A message of a few lines grows the dialog just enough.
    showinfo(u8("提示"), u8("一\n二\n三\n四\n五\n六\n七\n八"));
    EXPECT_GT(height, 266);
    EXPECT_LT(height, screen - 80);
    EXPECT_FALSE(bar);
}

TEST_F(Dialogs, ShowerrorBeforeAnyMainWindowLeavesNoWindowBehind) {
    ASSERT_EQ(wxTopLevelWindows.GetCount(), 0u);
    wxWindow* owner = nullptr;
    answer([&](MessageDialog& d) {
        owner = d.GetParent();
        key(WXK_RETURN);
    });
    EXPECT_EQ(showerror(u8("启动失败"), u8("无法读取配置")), "ok");
    EXPECT_NE(owner, nullptr);  // a temporary hidden root owned it
    EXPECT_TRUE(test::pump_until([] { return wxTopLevelWindows.GetCount() == 0; }));
}

TEST_F(Dialogs, AWorkerThreadGetsTheCancelValueAndNoWindow) {
    varnel::test::TempDir logs;
    varnel::log::setup_logging(logs.path());
    varnel::log::Capture capture;
    std::string info;
    bool yes = true, retry = true;
    std::thread worker([&] {
        info = showinfo(u8("提示"), u8("来自工作线程"));
        yes = askyesno(u8("确认"), u8("来自工作线程"));
        retry = askretrycancel(u8("重试"), u8("来自工作线程"));
    });
    worker.join();
    EXPECT_EQ(info, "ok");
    EXPECT_FALSE(yes);
    EXPECT_FALSE(retry);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 0u);
    EXPECT_TRUE(capture.contains("消息框只能在界面线程上打开：提示")) << capture.text();
}

TEST_F(Dialogs, AbsentTitleShowsTipAndDetailFollowsABlankLine) {
    wxString message;
    answer([&](MessageDialog& d) {
        message = d.message();
        key(WXK_ESCAPE);
    });
    DialogOptions options;
    options.detail = u8("详细信息");
    showinfo({}, u8("消息"), options);
    EXPECT_EQ(title, u8("提示"));
    EXPECT_EQ(message, u8("消息\n\n详细信息"));
}

TEST_F(Dialogs, TimersKeepRunningWhileADialogWaits) {
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(20);
    answer([&](MessageDialog& d) {
        // Answer only after the timer has fired several times inside the modal loop.
        d.call_later(200, [] { key(WXK_ESCAPE); });
    });
    showinfo(u8("提示"), u8("等待"));
    timer.Stop();
    EXPECT_GE(ticks, 5);
}

TEST_F(Dialogs, DialogIsCentredOverItsOwnerAndRoundedAndModal) {
    auto* main =
        new wxFrame(nullptr, wxID_ANY, "main", wxPoint(100, 100), wxSize(1040, 800), wxBORDER_NONE);
    install_theme(main);
    main->Show();
    set_main_window(main);
    test::pump(100);
    wxPoint at;
    bool main_enabled = true;
    wxColour corner, outline;
    answer([&](MessageDialog& d) {
        at = d.GetPosition();
        main_enabled = main->IsEnabled();
        d.Update();
        test::pump(100);
        const wxImage p = capture_window(&d);
        corner = test::pixel(p, 0, 0);
        outline = test::pixel(p, d.GetSize().x / 2, 0);
        key(WXK_ESCAPE);
    });
    showinfo(u8("提示"), u8("居中"));
    EXPECT_EQ(at, wxPoint(100 + (1040 - 540) / 2, 100 + (800 - 266) / 2));
    EXPECT_FALSE(main_enabled);
    EXPECT_TRUE(main->IsEnabled());
    EXPECT_TRUE(test::near(outline, colour(BORDER))) << test::hex(outline);
    EXPECT_TRUE(test::near(corner, colour(BG))) << test::hex(corner);  // the main window behind
    main->Destroy();
}

TEST_F(Dialogs, HeaderDragsTheDialogAndTheFocusComesBackAfterwards) {
    auto* main =
        new wxFrame(nullptr, wxID_ANY, "main", wxPoint(100, 100), wxSize(600, 400), wxBORDER_NONE);
    auto* field = new wxTextCtrl(main, wxID_ANY, "x", wxPoint(10, 10), wxSize(200, 30));
    main->Show();
    set_main_window(main);
    ASSERT_TRUE(test::pump_until([&] { return main->IsShownOnScreen(); }));
    test::move_pointer(wxPoint(200, 130));
    field->SetFocus();
    ASSERT_TRUE(test::pump_until([&] { return wxWindow::FindFocus() == field; }));
    wxPoint before, after;
    answer([&](MessageDialog& d) {
        before = d.GetPosition();
        wxUIActionSimulator sim;
        const wxPoint grip = d.header()->GetScreenPosition() + wxPoint(200, 10);
        test::move_pointer(grip);
        sim.MouseDown();
        test::pump(30);
        test::move_pointer(grip + wxPoint(20, 15));
        test::move_pointer(grip + wxPoint(-40, 30));
        sim.MouseUp();
        test::pump(30);
        after = d.GetPosition();
        test::move_pointer(d.GetScreenPosition() + wxPoint(d.GetSize().x / 2, 40));
        ready(d);
        key(WXK_ESCAPE);
    });
    showinfo(u8("提示"), u8("拖动"));
    EXPECT_EQ(after, before + wxPoint(-40, 30));
    EXPECT_TRUE(test::pump_until([&] { return wxWindow::FindFocus() == field; }));
    main->Destroy();
}

TEST_F(Dialogs, AQuestionFromWithinADialogGivesTheOuterDialogBackItsInput) {
    std::optional<bool> inner_answer;
    bool outer_enabled_during_inner = true, outer_enabled_after = false;
    MessageDialog* outer = nullptr;
    MessageDialog::set_shown_hook([&](MessageDialog& d) {
        test::move_pointer(d.GetScreenPosition() + wxPoint(d.GetSize().x / 2, 40));
        ready(d);
        guard(d);
        if (!outer) {
            outer = &d;
            inner_answer = askyesno(u8("确认"), u8("内层"));
            outer_enabled_after = outer->IsEnabled();
            test::move_pointer(d.GetScreenPosition() + wxPoint(d.GetSize().x / 2, 40));
            ready(d);
            key(WXK_ESCAPE);
        } else {
            outer_enabled_during_inner = outer->IsEnabled();
            key(WXK_RETURN);
        }
    });
    EXPECT_EQ(showinfo(u8("外层"), u8("外层对话框")), "ok");
    EXPECT_TRUE(inner_answer.value_or(false));
    EXPECT_FALSE(outer_enabled_during_inner);
    EXPECT_TRUE(outer_enabled_after);
}

}  // namespace
}  // namespace varnel::ui
