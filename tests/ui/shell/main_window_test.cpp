// The main window as the player meets it, in a real borderless frame on the X server with real
// pointer and key input: the header, the login view, the navigation, the account menu, the
// status line's notices, the settings and help pages and the error panel.

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/status_line.h"
#include "support/ui_test.h"
#include "ui/login/login_view.h"
#include "ui/pages/error_panel.h"
#include "ui/pages/help_page.h"
#include "ui/pages/settings_page.h"
#include "ui/shell/account_menu.h"
#include "ui/shell/footer.h"
#include "ui/shell/main_window.h"
#include "ui/shell/navigation_bar.h"
#include "ui/shell/page_host.h"
#include "ui/shell/shell_window.h"
#include "ui/shell/window_header.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/screenshot.h"
#include "ui/toolkit/switch.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {
namespace {

using shell::PageKey;

wxPoint centre(wxWindow* w) {
    const wxRect r = w->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// Pixels of `colour` within `area` of the screen.
int count_colour(const wxRect& area, const wxColour& wanted, int tolerance = 4) {
    const wxImage image = capture_screen(area);
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (test::near(test::pixel(image, x, y), wanted, tolerance)) ++n;
    return n;
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::move_pointer(wxPoint(1590, 990));
        make_window();
    }
    // A fresh borderless frame with its main window (the one before it goes).
    void make_window() {
        if (window) {
            window.reset();
            frame->Destroy();
            test::pump(30);
        }
        frame = new wxFrame(nullptr, wxID_ANY, "VarnelUpdater v2.7.0", wxPoint(30, 30),
                            wxSize(WINDOW_WIDTH, WINDOW_HEIGHT), wxBORDER_NONE);
        install_theme(frame);
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        MainWindowActions actions;
        actions.hide = [this] { calls.push_back("hide"); };
        actions.restart = [this] {
            calls.push_back("restart");
            return true;
        };
        actions.quit = [this] { calls.push_back("quit"); };
        window = std::make_unique<MainWindow>(frame, "2.7.0", actions);
    }
    void TearDown() override {
        window.reset();
        frame->Destroy();
        test::pump(30);
    }
    void show() {
        frame->Show();
        frame->Layout();
        ASSERT_TRUE(test::wait_until_mapped(frame));
        frame->Refresh();
        frame->Update();
        test::pump(200);
    }
    // The shell after sign-in with the settings and help pages filled.
    ShellWindow& signed_in() {
        window->set_account(
            shell::AccountMenu{"玩家小明  ▾",
                               {{"登出", [this] { calls.push_back("登出"); }},
                                {"重启程序", [this] { calls.push_back("重启程序"); }},
                                {"退出程序", [this] { calls.push_back("退出程序"); }}}});
        shell::ShellHooks hooks;
        hooks.page_shown = [this](PageKey page) { shown.push_back(page); };
        shell::ShellBuilder& built = window->build_shell(hooks);
        shell::SettingsPage settings;
        settings.heading = "设置";
        settings.subtitle = "修改后自动保存";
        settings.groups = {
            {"启动", {{shell::SwitchKey::auto_start, "开机后自动启动", false}}},
            {"自动任务", {{shell::SwitchKey::auto_sync, "自动开启角色总览同步", true}}}};
        settings.tools_heading = "工具";
        settings.tools = {{"软件所在目录", "打开目录", [this] { calls.push_back("打开目录"); }}};
        settings.on_switch = [this](shell::SwitchKey key, bool on) {
            switches.emplace_back(key, on);
        };
        settings_view = &built.build_settings(std::move(settings));
        shell::HelpPage help;
        help.heading = "帮助";
        help.questions_heading = "常见问题";
        help.questions = {{"如何设置游戏路径？", "选择对应版本的游戏目录。"},
                          {"如何还原本地备份？", "进入“插件备份”，选择备份时间点。"}};
        help.on_question = [this](std::size_t i) { questions.push_back(i); };
        help.support_heading = "联系与支持";
        help.group_title = "粉丝交流群";
        help.copy_button = "复制群号";
        help_view = &built.build_help(std::move(help));
        built.show_account_strip("用户 ID：10086   玩家小明");
        built.finish();
        show();
        return *window->shell();
    }
    // The page frames shown now.
    std::vector<PageKey> pages_shown() {
        std::vector<PageKey> on;
        for (PageKey page : shell::kPageOrder)
            if (window->shell()->pages()->frame(page)->IsShown()) on.push_back(page);
        return on;
    }

    wxFrame* frame = nullptr;
    std::unique_ptr<MainWindow> window;
    std::vector<std::string> calls;
    std::vector<PageKey> shown;
    std::vector<std::pair<shell::SwitchKey, bool>> switches;
    std::vector<std::size_t> questions;
    shell::SettingsView* settings_view = nullptr;
    shell::HelpView* help_view = nullptr;
};

TEST_F(MainWindowTest, TitleAndVersionStandOnOneBaseline) {
    show();
    WindowHeader& header = window->header();
    auto baseline = [](Label* label) {
        wxClientDC dc(label);
        dc.SetFont(label->GetFont());
        wxCoord w = 0, h = 0, descent = 0;
        dc.GetTextExtent("Vv0", &w, &h, &descent);
        return label->GetScreenPosition().y + (h - descent);
    };
    EXPECT_NEAR(baseline(header.title()), baseline(header.version_label()), 1);
    EXPECT_GT(header.version_label()->GetScreenPosition().y, header.title()->GetScreenPosition().y);
    // The header: 18 px from the sides, 10 px from the top, 36 + 2 * 4 px high.
    const wxRect r = header.GetRect();
    EXPECT_EQ(r.x, 18);
    EXPECT_EQ(r.y, 10);
    EXPECT_EQ(r.width, WINDOW_WIDTH - 36);
    EXPECT_EQ(r.height, WindowHeader::height_at(scaling()));
}

TEST_F(MainWindowTest, LoginViewHasTheExactWhiteAreaAndNoAccountButton) {
    window->set_account(shell::AccountMenu{"玩家小明  ▾", {}});
    bool browser = false;
    shell::LoginViewContent content;
    content.url = "http://not-https.example/";  // never loaded: only https pages are
    content.title = "扫码登录";
    content.subtitle = "使用微信扫码，登录后管理插件与配置";
    content.browser_button = "二维码无法显示？使用浏览器登录";
    content.open_in_browser = [&] { browser = true; };
    window->show_login_view(content);
    show();
    EXPECT_FALSE(window->header().account_button()->IsShown());
    LoginView* view = window->login_view();
    ASSERT_NE(view, nullptr);
    wxWindow* area = view->web_area();
    EXPECT_EQ(area->GetSize(), wxSize(360, 420));
    // On the screen: white exactly over the area, the panel's colour right outside it.
    test::pump_until([&] { return area->IsShownOnScreen(); });
    test::pump(300);
    const wxRect r = area->GetScreenRect();
    const wxRect around(r.x - 4, r.y - 4, r.width + 8, r.height + 8);
    EXPECT_EQ(count_colour(around, *wxWHITE, 0), 360 * 420);
    EXPECT_TRUE(test::near(test::screen_pixel(wxPoint(r.x - 1, r.y + 200)), colour(PANEL)));
    test::shot(frame, "login");

    test::click_at(centre(view->browser_button()));
    EXPECT_TRUE(test::pump_until([&] { return browser; }));
    window->close_login_view();
    test::pump(50);
    EXPECT_EQ(window->login_view(), nullptr);
}

TEST_F(MainWindowTest, EachNavigationClickShowsExactlyOnePageAndHighlightsItsButton) {
    ShellWindow& shell = signed_in();
    EXPECT_EQ(pages_shown(), std::vector<PageKey>{PageKey::addons});
    EXPECT_EQ(frame->GetSize(), wxSize(WINDOW_WIDTH, WINDOW_HEIGHT));
    const PageKey order[] = {PageKey::settings, PageKey::help,   PageKey::sync,
                             PageKey::backups,  PageKey::addons, PageKey::help};
    for (PageKey page : order) {
        Button* button = shell.navigation()->button(std::string(shell::page_key(page)));
        test::click_at(centre(button));
        test::move_pointer(wxPoint(1590, 990));  // no hover look on the buttons
        EXPECT_TRUE(test::pump_until([&] { return pages_shown() == std::vector<PageKey>{page}; }))
            << shell::page_key(page);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), page);
        // On the screen: the clicked button alone has the selected fill (6 px below its top,
        // clear of the text), every other one the bar's.
        std::string wrong;
        auto highlighted_alone = [&] {
            wrong.clear();
            for (PageKey other : shell::kPageOrder) {
                Button* b = shell.navigation()->button(std::string(shell::page_key(other)));
                const wxRect r = b->GetScreenRect();
                const wxColour seen = test::screen_pixel(wxPoint(r.x + r.width / 2, r.y + 6));
                const std::string_view want = other == page ? NAV_SELECTED : NAV_BACKGROUND;
                if (!test::near(seen, colour(want)))
                    wrong += std::string(shell::page_key(other)) + " " + test::hex(seen) + "; ";
            }
            return wrong.empty();
        };
        EXPECT_TRUE(test::pump_until(highlighted_alone))
            << "after " << shell::page_key(page) << ": " << wrong;
    }
    test::shot(frame, "help");
}

TEST_F(MainWindowTest, AccountMenuOpensSixPixelsBelowAndClosesEveryWay) {
    ShellWindow& shell = signed_in();
    WindowHeader& header = window->header();
    Button* account = header.account_button();
    ASSERT_TRUE(account->IsShown());
    EXPECT_EQ(account->text(), u8("玩家小明  ▾"));

    auto opened = [&] { return test::pump_until([&] { return header.account_menu_open(); }); };
    auto closed = [&] { return test::pump_until([&] { return !header.account_menu_open(); }); };
    test::click_at(centre(account));
    ASSERT_TRUE(opened());
    const wxRect a = account->GetScreenRect();
    const wxRect m = header.account_menu()->GetScreenRect();
    EXPECT_EQ(m.x, a.x);
    EXPECT_EQ(m.y, a.y + a.height + 6);
    test::pump(100);
    // The menu's outline on the screen starts exactly 6 px below the button.
    const int x = a.x + a.width / 2;
    EXPECT_TRUE(test::near(test::screen_pixel(wxPoint(x, m.y)), colour(BORDER)));
    EXPECT_FALSE(test::near(test::screen_pixel(wxPoint(x, m.y - 1)), colour(BORDER)));
    test::shot(frame, "menu");

    test::click_at(centre(account));  // a second click closes it
    ASSERT_TRUE(closed());
    test::pump(600);  // past the double-click time

    test::click_at(centre(account));
    ASSERT_TRUE(opened());
    test::click_at(centre(shell.account_strip()));  // a click elsewhere closes it
    ASSERT_TRUE(closed());
    test::pump(600);

    test::click_at(centre(account));
    ASSERT_TRUE(opened());
    frame->Raise();
    frame->SetFocus();
    ASSERT_TRUE(test::wait_for_keys(frame));
    test::press_key(WXK_ESCAPE);
    ASSERT_TRUE(closed());
    test::pump(600);

    // An entry closes the menu, then runs.
    test::click_at(centre(account));
    ASSERT_TRUE(opened());
    const auto& entries = header.account_menu()->buttons();
    ASSERT_EQ(entries.size(), 3u);
    test::click_at(centre(entries[1]));
    EXPECT_TRUE(test::pump_until([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"重启程序"});
    EXPECT_FALSE(header.account_menu_open());
    test::pump(600);

    // Changing pages closes it too.
    test::click_at(centre(account));
    ASSERT_TRUE(opened());
    shell.show_page(PageKey::help);
    EXPECT_FALSE(header.account_menu_open());
}

TEST_F(MainWindowTest, GreenNoticeVanishesRedOneStays) {
    ShellWindow& shell = signed_in();
    Label* line = shell.footer()->status_line().label();
    // The model the core drives the line with.
    shell::StatusLine notices(window->dispatcher(), shell.status_line());
    const std::string sixty(60, 'x');
    notices.show_notice(sixty, shell::Tone::success);
    test::pump(50);
    EXPECT_EQ(line->text(), u8("✓ " + std::string(48, 'x') + "…"));
    const wxRect footer = line->GetScreenRect();
    EXPECT_GT(count_colour(footer, colour(SUCCESS), 30), 20);
    test::pump(3500);
    EXPECT_FALSE(line->text().empty()) << "gone before 4 s";
    EXPECT_TRUE(test::pump_until([&] { return line->text().empty(); }, 1500));
    test::pump(50);
    EXPECT_EQ(count_colour(footer, colour(SUCCESS), 30), 0);

    const std::string red = "读取备份列表失败：权限不足 第一行\n第二行";
    notices.show_notice(red, shell::Tone::error);
    test::pump(10000);
    EXPECT_EQ(line->text(), u8("读取备份列表失败：权限不足 第一行 第二行"));
    EXPECT_GT(count_colour(line->GetScreenRect(), colour(ERROR), 30), 20);
    test::shot(frame, "red-notice");
}

TEST_F(MainWindowTest, StatusRefreshRunsOnlyWhileTheWindowIsShown) {
    ShellWindow& shell = signed_in();
    Label* line = shell.footer()->status_line().label();
    int synced = 0;
    shell.add_status_refresh([&] {
        shell.status_line().show_status("已同步 " + std::to_string(synced) + " 个账号",
                                        shell::Tone::muted);
    });
    EXPECT_TRUE(test::pump_until([&] { return line->text() == u8("已同步 0 个账号"); }));
    EXPECT_TRUE(shell.status_refresh_running());

    frame->Hide();
    EXPECT_FALSE(shell.status_refresh_running());
    const long hidden_at = shell.status_refreshes();
    synced = 30;
    test::pump(3 * ShellWindow::STATUS_REFRESH_MS);
    EXPECT_EQ(shell.status_refreshes(), hidden_at) << "refreshed while hidden";
    EXPECT_FALSE(shell.status_refresh_running());
    EXPECT_EQ(line->text(), u8("已同步 0 个账号"));

    // Current the moment the window is back, not at the next tick.
    frame->Show();
    EXPECT_EQ(line->text(), u8("已同步 30 个账号"));
    EXPECT_TRUE(shell.status_refresh_running());
    ASSERT_TRUE(test::wait_until_mapped(frame));
    synced = 31;
    EXPECT_TRUE(test::pump_until([&] { return line->text() == u8("已同步 31 个账号"); }));
}

TEST_F(MainWindowTest, SwitchClickReachesTheControllerAndSetSwitchDoesNot) {
    ShellWindow& shell = signed_in();
    shell.show_page(PageKey::settings);
    test::pump(100);
    AppleSwitch* start = shell.settings_page()->switch_of(shell::SwitchKey::auto_start);
    AppleSwitch* sync = shell.settings_page()->switch_of(shell::SwitchKey::auto_sync);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(sync, nullptr);
    EXPECT_FALSE(start->value());
    EXPECT_TRUE(sync->value());

    test::click_at(centre(start));
    ASSERT_TRUE(test::pump_until([&] { return !switches.empty(); }));
    EXPECT_EQ(switches.front(), std::make_pair(shell::SwitchKey::auto_start, true));
    EXPECT_TRUE(start->value());
    // The controller flips it back (a failed save): the switch shows it, no second call.
    shell.settings_page()->set_switch(shell::SwitchKey::auto_start, false);
    test::pump(100);
    EXPECT_FALSE(start->value());
    EXPECT_EQ(switches.size(), 1u);
    const wxRect r = start->GetScreenRect();
    EXPECT_EQ(count_colour(r, colour(SWITCH_TRACK_ON), 8), 0);
    EXPECT_GT(count_colour(sync->GetScreenRect(), colour(SWITCH_TRACK_ON), 8), 50);

    test::click_at(centre(shell.settings_page()->tool_button(0)));
    EXPECT_TRUE(test::pump_until([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"打开目录"});
}

// The settings and help pages are made when first shown; what their views were told before
// is what they show then, and afterwards the views drive the pages themselves.
TEST_F(MainWindowTest, SettingsAndHelpAreMadeWhenFirstShownWithWhatTheirViewsWereTold) {
    ShellWindow& shell = signed_in();
    EXPECT_EQ(shell.settings_page(), nullptr);
    EXPECT_EQ(shell.help_page(), nullptr);
    settings_view->set_switch(shell::SwitchKey::auto_start, true);
    settings_view->set_switch(shell::SwitchKey::auto_sync, false);
    help_view->set_question(1, "如何还原本地备份？  ▴", true);
    help_view->show_support_contact("QQ群：123456");

    shell.show_page(PageKey::settings);
    SettingsPage* settings = shell.settings_page();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->switch_of(shell::SwitchKey::auto_start)->value());
    EXPECT_FALSE(settings->switch_of(shell::SwitchKey::auto_sync)->value());
    EXPECT_TRUE(switches.empty()) << "a switch set by the controller reported back";
    settings_view->set_switch(shell::SwitchKey::auto_start, false);
    EXPECT_FALSE(settings->switch_of(shell::SwitchKey::auto_start)->value());

    shell.show_page(PageKey::help);
    HelpPage* help = shell.help_page();
    ASSERT_NE(help, nullptr);
    test::pump(100);
    EXPECT_EQ(help->question_button(0)->text(), u8("如何设置游戏路径？  ▾"));
    EXPECT_EQ(help->question_button(1)->text(), u8("如何还原本地备份？  ▴"));
    EXPECT_FALSE(help->answer(0)->IsShown());
    EXPECT_TRUE(help->answer(1)->IsShownOnScreen());
    EXPECT_EQ(help->support_contact()->text(), u8("QQ群：123456"));
    EXPECT_TRUE(help->copy_button()->IsShown());
    help_view->set_question(1, "如何还原本地备份？  ▾", false);
    EXPECT_FALSE(help->answer(1)->IsShown());

    // Shown again, the same pages.
    shell.show_page(PageKey::settings);
    shell.show_page(PageKey::help);
    EXPECT_EQ(shell.settings_page(), settings);
    EXPECT_EQ(shell.help_page(), help);
}

TEST_F(MainWindowTest, HelpQuestionsReportTheirPressAndTheClipboardTakesTheText) {
    ShellWindow& shell = signed_in();
    shell.show_page(PageKey::help);
    HelpPage* help = shell.help_page();
    EXPECT_FALSE(help->copy_button()->IsShown());
    help->show_support_contact("QQ群：123456    进群口令：瓦尔内");
    EXPECT_TRUE(help->copy_button()->IsShown());
    test::pump(100);

    test::click_at(centre(help->question_button(1)));
    ASSERT_TRUE(test::pump_until([&] { return !questions.empty(); }));
    EXPECT_EQ(questions, std::vector<std::size_t>{1});
    EXPECT_FALSE(help->answer(1)->IsShown());
    help->set_question(1, "如何还原本地备份？  ▴", true);
    test::pump(100);
    EXPECT_TRUE(help->answer(1)->IsShownOnScreen());
    EXPECT_GT(help->answer(1)->GetScreenPosition().y,
              help->question_button(1)->GetScreenRect().GetBottom());
    EXPECT_EQ(help->question_button(1)->text(), u8("如何还原本地备份？  ▴"));
    EXPECT_EQ(frame->GetSize(), wxSize(WINDOW_WIDTH, WINDOW_HEIGHT));

    ASSERT_TRUE(help->put_on_clipboard("123456"));
    wxClipboardLocker lock;
    ASSERT_FALSE(!lock);
    wxTextDataObject data;
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    EXPECT_EQ(data.GetText(), "123456");
}

TEST_F(MainWindowTest, ErrorPanelCoversTheShellAndOnlyItsButtonsLeadOn) {
    ShellWindow& shell = signed_in();
    Button* settings_button = shell.navigation()->button("设置");
    const wxPoint strip = centre(shell.account_strip());
    shell::ErrorPanel panel;
    panel.title = "错误";
    panel.message = "网络断开，或者账号已在其他电脑登录。";
    panel.restart_label = "重启程序";
    panel.restart = [this] { calls.push_back("restart-panel"); };
    panel.quit_label = "退出程序";
    panel.quit = [this] { calls.push_back("quit-panel"); };
    shell.show_error_panel(panel);
    test::pump(200);
    ErrorPanel* error = shell.error_panel();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetScreenRect(), shell.GetScreenRect());
    test::shot(frame, "error");

    // Neither the navigation nor the account menu nor anything under the panel answers.
    test::click_at(centre(settings_button));
    test::click_at(centre(window->header().account_button()));
    test::click_at(strip);
    test::pump(100);
    EXPECT_EQ(pages_shown(), std::vector<PageKey>{PageKey::addons});
    EXPECT_FALSE(window->header().account_menu_open());
    EXPECT_TRUE(calls.empty());

    // Equal widths side by side; each calls its own.
    EXPECT_EQ(error->restart_button()->GetSize().x, error->quit_button()->GetSize().x);
    EXPECT_EQ(error->restart_button()->GetScreenPosition().y,
              error->quit_button()->GetScreenPosition().y);
    test::click_at(centre(error->quit_button()));
    EXPECT_TRUE(test::pump_until([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"quit-panel"});
}

TEST_F(MainWindowTest, DraggingTheHeaderMovesTheWindowByTheSameDistance) {
    show();
    const wxPoint before = frame->GetScreenPosition();
    const wxPoint from = centre(window->header().title());
    wxUIActionSimulator sim;
    test::move_pointer(from);
    sim.MouseDown();
    test::pump(50);
    for (int step = 1; step <= 5; ++step) test::move_pointer(from + wxPoint(12 * step, 7 * step));
    sim.MouseUp();
    test::pump(100);
    EXPECT_TRUE(test::pump_until([&] {
        return frame->GetScreenPosition() == before + wxPoint(60, 35);
    })) << frame->GetScreenPosition().x
        << "," << frame->GetScreenPosition().y;
}

// The shell centres the window only when the application has not placed it at start-up:
// a window the player moved while signing in stays where it is.
TEST_F(MainWindowTest, TheShellCentresTheWindowOnlyWithoutAStartPosition) {
    const wxRect work = wxDisplay(0u).GetClientArea();
    const wxPoint centred(work.x + (work.width - WINDOW_WIDTH) / 2,
                          work.y + (work.height - WINDOW_HEIGHT) / 2);
    const wxPoint moved(centred.x - 200, centred.y - 60);  // where the player dragged it
    for (bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "start position recorded" : "none recorded");
        make_window();
        if (recorded) window->record_start_position();
        show();
        frame->Move(moved);
        ASSERT_TRUE(test::pump_until([&] { return frame->GetScreenPosition() == moved; }));
        window->build_shell({}).finish();
        test::pump(200);
        EXPECT_EQ(frame->GetScreenPosition(), recorded ? moved : centred);
        // Either way the position is recorded now: a later shell leaves the window alone.
        window->discard_shell();
        frame->Move(moved);
        ASSERT_TRUE(test::pump_until([&] { return frame->GetScreenPosition() == moved; }));
        window->build_shell({}).finish();
        test::pump(200);
        EXPECT_EQ(frame->GetScreenPosition(), moved);
    }
}

// A shell whose building failed is thrown away while the window lives on: nothing of it may
// stay bound to the window, whose next hide and show would run it.
TEST_F(MainWindowTest, AThrownAwayShellLeavesNothingBoundToTheWindow) {
    show();
    auto show_handlers = [&] {
        int n = 0;
        std::size_t cookie = 0;
        for (auto* entry = frame->GetFirstDynamicEntry(cookie); entry;
             entry = frame->GetNextDynamicEntry(cookie))
            if (entry->m_eventType == wxEVT_SHOW) ++n;
        return n;
    };
    const int before = show_handlers();
    shell::ShellHooks hooks;
    hooks.page_shown = [this](PageKey page) { shown.push_back(page); };
    window->build_shell(hooks).finish();
    EXPECT_GT(show_handlers(), before);
    window->discard_shell();
    test::pump(100);  // the shell is deleted when the loop is idle
    EXPECT_EQ(show_handlers(), before);
    frame->Hide();
    test::pump(50);
    frame->Show();
    ASSERT_TRUE(test::wait_until_mapped(frame));
    test::pump(100);
    EXPECT_EQ(window->shell(), nullptr);
}

TEST_F(MainWindowTest, CloseButtonRunsTheHideAction) {
    show();
    test::click_at(centre(window->header().close_button()));
    EXPECT_TRUE(test::pump_until([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"hide"});
}

}  // namespace
}  // namespace varnel::ui
