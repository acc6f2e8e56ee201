// The character overview as a player sees it, on a real X server over the sample installation
// (with its game simulator): one window however often it is asked for, the rows and their
// order, the filters and the columns kept in config.json, sorting, tips, the problem list, the
// column chooser, and a flavour too big for the screen.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/log.h"
#include "overview/column_chooser_model.h"
#include "sample_install/sample_install.h"
#include "support/temp_dir.h"
#include "support/ui_test.h"
#include "ui/overview/character_overview.h"
#include "ui/overview/column_panel.h"
#include "ui/overview/overview_opener.h"
#include "ui/overview/overview_table.h"
#include "ui/overview/wheel_input.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/check_box.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/entry.h"
#include "ui/toolkit/hover_tip.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/screenshot.h"
#include "ui/toolkit/segmented.h"

namespace varnel::ui {
namespace {

namespace ov = overview;
using test::pump;
using test::pump_until;

class OverviewWindow : public test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        make_install({"titan", "retail"}, {});
    }
    void TearDown() override {
        MessageDialog::set_shown_hook({});
        opener.reset();
        pump(50);
        WindowTest::TearDown();
    }

    void make_install(std::vector<std::string> flavours,
                      std::vector<sample::SampleAccount> accounts) {
        opener.reset();
        dir = std::make_unique<varnel::test::TempDir>();
        sample::SampleOptions options;
        options.flavours = std::move(flavours);
        options.accounts = std::move(accounts);
        install = sample::create_sample_install(dir->path(), options);
        paths.clear();
        for (const std::string& f : install.flavours) {
            addons::PathRecord record;
            record.wtfPath = install.flavour_dir(f) / "WTF" / "Account";
            paths.emplace_back(f, record);
        }
        // The program folder's resources, for the icons.
        std::filesystem::create_directories(dir->path() / "program");
        std::filesystem::create_directory_symlink(
            std::filesystem::path(VARNEL_SOURCE_DIR) / "resources",
            dir->path() / "program" / "_internal");
        config = dir->path() / "config.json";
        std::ofstream(config) << R"({"overview_game_version": ")" << install.flavours.front()
                              << R"("})";
        store = std::make_unique<settings::SettingsStore>(config);
    }

    CharacterOverview* open() {
        if (!opener) {
            OverviewHost host;
            host.parent = frame;
            host.settings = store.get();
            host.paths = [this] {
                if (paths_fail) throw std::runtime_error("路径表不可用");
                return paths;
            };
            host.program_dir = dir->path() / "program";
            host.show_notice = [this](const std::string& text) { notice = text; };
            host.clear_notice = [this](const std::string& text) {
                if (notice == text) notice.clear();
            };
            opener = std::make_unique<OverviewOpener>(std::move(host));
        }
        opener->show();
        CharacterOverview* w = opener->window();
        EXPECT_TRUE(pump_until([&] { return w->shown_once() && w->scans_finished() > 0; }, 15000));
        EXPECT_TRUE(test::wait_until_mapped(w));
        pump(150);
        return w;
    }

    void reopen() {
        opener->close();
        pump(100);
        open();
    }

    CharacterOverview* window() const { return opener->window(); }

    // The first cells' texts of a table in display order.
    static std::vector<std::string> first_column(const OverviewTable* table) {
        std::vector<std::string> out;
        const ov::TableModel& m = table->model();
        for (std::size_t r : m.order()) out.push_back(m.cell(r, 0).text);
        return out;
    }
    // Every text of a table in display order.
    static std::string all_texts(const OverviewTable* table) {
        std::string out;
        const ov::TableModel& m = table->model();
        for (std::size_t r : m.order())
            for (std::size_t c = 0; c < m.columns().size(); ++c) out += m.cell(r, c).text + "|";
        return out;
    }
    nlohmann::json stored() const {
        std::ifstream in(config);
        return nlohmann::json::parse(in);
    }
    // The screen point of a canvas point.
    static wxPoint on_screen(const OverviewTable* table, int x, int y) {
        return table->canvas()->ClientToScreen(wxPoint(x, y));
    }

    std::unique_ptr<varnel::test::TempDir> dir;
    sample::SampleInstall install;
    addons::PathRows paths;
    std::filesystem::path config;
    std::unique_ptr<settings::SettingsStore> store;
    std::unique_ptr<OverviewOpener> opener;
    std::string notice;
    bool paths_fail = false;
};

// A picture of a part of the screen, saved like test::shot's when VARNEL_TEST_SHOTS is set.
void save_screen(wxRect area, const char* name) {
    area.Intersect(wxDisplay(0u).GetGeometry());
    const wxImage image = capture_screen(area);
    EXPECT_TRUE(image.IsOk());
    if (const char* dir = std::getenv("VARNEL_TEST_SHOTS"))
        save_png(image, wxString::Format("%s/%s.png", dir, name));
}

// Names by item level, as the sample installation gives them.
const std::vector<std::string> kByItemLevel = {"Grommash", "雪落无声", "暗影步",  "Thrall",
                                               "Élune",    "圣光之愿", "小德鲁伊"};

std::vector<std::string> names(std::vector<std::string> cells) {
    // The name cell shows the name first.
    for (std::string& c : cells) c = c.substr(0, c.find_first_of(" \n"));
    return cells;
}

TEST_F(OverviewWindow, TwoQuickRequestsOpenOneWindowThatFollowsTheGame) {
    opener =
        std::make_unique<OverviewOpener>(OverviewHost{frame,
                                                      store.get(),
                                                      [this] { return paths; },
                                                      dir->path() / "program",
                                                      [this](const std::string& t) { notice = t; },
                                                      [this](const std::string& t) {
                                                          if (notice == t) notice.clear();
                                                      },
                                                      {}});
    opener->show();
    EXPECT_EQ(notice, "正在打开角色总览…");
    CharacterOverview* first = opener->window();
    opener->show();  // still being built: nothing
    EXPECT_EQ(opener->window(), first);
    int windows = 0;
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<CharacterOverview*>(w)) ++windows;
    EXPECT_EQ(windows, 1);
    ASSERT_TRUE(pump_until([&] { return first->shown_once(); }, 15000));
    EXPECT_EQ(notice, "");  // cleared once shown
    opener->show();         // an open window is raised, not doubled
    EXPECT_EQ(opener->window(), first);

    ASSERT_TRUE(pump_until([&] { return first->scans_finished() > 0; }, 15000));
    pump(200);
    EXPECT_EQ(names(first_column(first->raid_table())), kByItemLevel);
    EXPECT_EQ(first->currency_table()->model().order().size(), kByItemLevel.size() + 1);
    EXPECT_EQ(utf8(first->status()->text()), "当前 7 个角色 · 本机 Corvane 存档");
    EXPECT_FALSE(first->problems_button()->IsShown());
    EXPECT_EQ(utf8(first->box(ov::FilterBox::flavour)->value()), "时光服");
    test::shot(first, "overview-window");
    test::shot(first->raid_table(), "overview-raids");
    test::shot(first->currency_table(), "overview-currencies");

    // A logout rewrites one account's file: the tables change within 6 s.
    const std::string before = all_texts(first->raid_table()) + all_texts(first->currency_table());
    sample::simulate_account_logout(install, "titan", install.accounts.front().name, 3);
    const int scans = first->scans_finished();
    EXPECT_TRUE(pump_until(
        [&] {
            return first->scans_finished() > scans &&
                   all_texts(first->raid_table()) + all_texts(first->currency_table()) != before;
        },
        6000));

    // The minimised window comes back.
    first->Iconize(true);
    pump(200);
    opener->show();
    pump(200);
    EXPECT_FALSE(first->IsIconized());
}

TEST_F(OverviewWindow, FiltersChangeTheRowsAreSavedAndComeBack) {
    CharacterOverview* w = open();
    w->box(ov::FilterBox::account)->choose(u8("LISI"));
    pump(100);
    EXPECT_EQ(names(first_column(w->raid_table())),
              (std::vector<std::string>{"Grommash", "小德鲁伊"}));
    EXPECT_EQ(utf8(w->status()->text()), "当前 2 个角色 · 本机 Corvane 存档");
    EXPECT_EQ(stored()["overview_filters"]["titan"],
              (nlohmann::json{{"account", "LISI"}, {"realm", "全部服务器"}}));
    w->box(ov::FilterBox::flavour)->choose(u8("正式服"));
    pump(100);
    EXPECT_EQ(stored()["overview_game_version"], "retail");
    EXPECT_EQ(utf8(w->box(ov::FilterBox::account)->value()), "全部子账号");
    w->box(ov::FilterBox::flavour)->choose(u8("时光服"));
    pump(100);

    reopen();
    w = window();
    EXPECT_EQ(utf8(w->box(ov::FilterBox::flavour)->value()), "时光服");
    EXPECT_EQ(utf8(w->box(ov::FilterBox::account)->value()), "LISI");
    EXPECT_EQ(names(first_column(w->raid_table())),
              (std::vector<std::string>{"Grommash", "小德鲁伊"}));

    // The search: typed for real, in another letter case with blanks around it.
    w->box(ov::FilterBox::account)->choose(u8("全部子账号"));
    pump(100);
    test::click_at(w->search()->GetScreenRect().GetPosition() + wxPoint(20, 18));
    ASSERT_TRUE(test::wait_for_keys(w));
    wxUIActionSimulator sim;
    sim.Text(" tHRA ");
    pump(200);
    EXPECT_EQ(utf8(w->search()->value()), " tHRA ");
    EXPECT_EQ(names(first_column(w->raid_table())), (std::vector<std::string>{"Thrall"}));
    // Nothing matches: both tables show their headers and the empty text.
    const int full_height = w->GetSize().y;
    w->search()->field()->SetValue(u8("nobody"));
    pump(150);
    EXPECT_LT(w->GetSize().y, full_height);  // the window shrinks with its tables
    EXPECT_TRUE(w->raid_table()->model().order().empty());
    EXPECT_TRUE(w->currency_table()->model().order().empty());
    EXPECT_EQ(w->raid_table()->canvas()->GetClientSize().y, 64);
    save_screen(w->GetScreenRect(), "overview-empty");
    w->search()->field()->SetValue(u8(" tHRA "));
    pump(150);
    EXPECT_EQ(w->GetSize().y, full_height);  // and grows back
    // Enter ends the search; the text stays.
    test::press_key(WXK_RETURN);
    pump(100);
    EXPECT_NE(wxWindow::FindFocus(), w->search()->field());
    EXPECT_EQ(names(first_column(w->raid_table())), (std::vector<std::string>{"Thrall"}));
}

TEST_F(OverviewWindow, HeaderClicksSortWithTheTotalLastAndTipsFollowThePointer) {
    CharacterOverview* w = open();
    OverviewTable* money = w->currency_table();
    const auto click_header = [&](OverviewTable* t, std::size_t column) {
        const wxRect r = t->canvas()->header_rect(column);
        test::click_at(on_screen(t, r.x + r.width / 2, 16));
        pump(150);
    };
    // The first column: highest item level first, then reversed; the total row stays last.
    click_header(money, 0);
    std::vector<std::string> rows = names(first_column(money));
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.back(), "合计");
    rows.pop_back();
    EXPECT_EQ(rows, kByItemLevel);
    click_header(money, 0);
    rows = names(first_column(money));
    EXPECT_EQ(rows.back(), "合计");
    rows.pop_back();
    EXPECT_EQ(rows, std::vector<std::string>(kByItemLevel.rbegin(), kByItemLevel.rend()));
    // The gold column ascending: the poorest first.
    click_header(money, money->model().columns().size() - 1);
    rows = names(first_column(money));
    EXPECT_EQ(rows.front(), "小德鲁伊");
    EXPECT_EQ(rows.back(), "合计");

    // Retail: a long currency header is cut with "…" and its tip is the whole name.
    w->box(ov::FilterBox::flavour)->choose(u8("正式服"));
    pump(200);
    const ov::TableModel& m = money->model();
    std::optional<std::size_t> cut;
    for (std::size_t c = 0; c < m.columns().size() && !cut; ++c)
        if (m.header_shortened(c)) cut = c;
    ASSERT_TRUE(cut) << "no retail currency header was cut";
    save_screen(money->GetScreenRect(), "overview-retail-currencies");
    // Wider than the screen: it scrolls sideways, and every row still shows above the bar.
    if (m.scroll_bars().horizontal) {
        EXPECT_FALSE(m.scroll_bars().vertical);
        EXPECT_GE(money->canvas()->GetClientSize().y, m.content_height() + ov::TABLE_SCROLL_BAR);
    }
    EXPECT_TRUE(m.header_text(*cut).ends_with("…"));
    const wxRect header = money->canvas()->header_rect(*cut);
    const wxLongLong rested = wxGetLocalTimeMillis();
    test::move_pointer(on_screen(money, header.x + 10, 16));
    // Not before 150 ms (checked when the machine let this thread look in time).
    if (wxGetLocalTimeMillis() - rested < 140) {
        EXPECT_EQ(money->tip(), nullptr);
    }
    ASSERT_TRUE(pump_until([&] { return money->tip() && money->tip()->IsShown(); }, 2000));
    EXPECT_EQ(utf8(money->tip()->text()), m.columns()[*cut].name);
    const wxPoint pointer = wxGetMousePosition();
    EXPECT_EQ(money->tip()->GetScreenPosition(), pointer + wxPoint(16, 16));
    save_screen(money->tip()->GetScreenRect().Union(money->GetScreenRect()), "overview-tip");
    // A cell without a tip hides it at once; leaving the canvas too.
    test::move_pointer(on_screen(money, 5, 40));
    pump(30);
    EXPECT_EQ(money->tip(), nullptr);

    // Near the bottom-right corner of the screen the tip opens above and left of the pointer.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    const wxPoint target = on_screen(money, header.x + 12, 16);
    const wxPoint corner(screen.GetRight() - 20, screen.GetBottom() - 20);
    w->Move(w->GetPosition() + (corner - target));
    pump(300);
    test::move_pointer(corner);
    test::move_pointer(corner + wxPoint(-1, 0));
    ASSERT_TRUE(pump_until([&] { return money->tip() && money->tip()->IsShown(); }, 2000));
    const wxRect tip = money->tip()->GetScreenRect();
    const wxPoint at = wxGetMousePosition();
    EXPECT_EQ(tip.GetRight() + 1, at.x - 16);
    EXPECT_EQ(tip.GetBottom() + 1, at.y - 16);
    // Escape hides it.
    ASSERT_TRUE(test::wait_for_keys(w));
    test::press_key(WXK_ESCAPE);
    pump(50);
    EXPECT_EQ(money->tip(), nullptr);
}

TEST_F(OverviewWindow, ACorruptFileIsListedAndNoGamePathIsSaid) {
    std::ofstream(install.saved_variables("titan", "LISI"), std::ios::trunc)
        << "Corvane = { broken = ";
    CharacterOverview* w = open();
    EXPECT_TRUE(w->problems_button()->IsShown());
    EXPECT_EQ(utf8(w->problems_button()->text()), "读取问题（1）");
    EXPECT_EQ(utf8(w->status()->text()), "当前 5 个角色 · 1 个读取问题 · 本机 Corvane 存档");
    wxString shown_message;
    MessageDialog::set_shown_hook([&](MessageDialog& d) {
        shown_message = d.message();
        // No event pumping inside the timer's own callback: the picture is taken as it is.
        d.call_later(300, [dialog = &d] {
            save_screen(dialog->GetScreenRect(), "overview-problems");
            dialog->cancel();
        });
    });
    test::click_at(w->problems_button()->GetScreenRect().GetPosition() + wxPoint(20, 12));
    ASSERT_TRUE(pump_until([&] { return !shown_message.empty(); }, 5000));
    EXPECT_EQ(utf8(shown_message), w->model().problem_text());
    EXPECT_NE(utf8(shown_message).find("LISI"), std::string::npos) << utf8(shown_message);

    paths.clear();
    w->refresh();
    ASSERT_TRUE(pump_until([&] { return !w->loading(); }, 5000));
    pump(100);
    EXPECT_EQ(utf8(w->box(ov::FilterBox::flavour)->value()), "未设置游戏路径");
    EXPECT_EQ(utf8(w->status()->text()), "请先在主界面设置游戏路径 · 本机 Corvane 存档");
    EXPECT_TRUE(w->raid_table()->model().order().empty());
}

TEST_F(OverviewWindow, TheChooserOpensInPlaceClosesAndItsTicksAreKept) {
    CharacterOverview* w = open();
    Button* button = w->column_button();
    const wxPoint on_button = button->GetScreenRect().GetPosition() + wxPoint(20, 15);
    test::click_at(on_button);
    ASSERT_TRUE(pump_until([&] { return w->column_panel() != nullptr; }));
    pump(200);
    ColumnPanel* panel = w->column_panel();
    // Under the button, right edges aligned, inside the window.
    const wxRect p = panel->GetScreenRect(), b = button->GetScreenRect();
    EXPECT_EQ(p.GetTop(), b.GetBottom() + 1 + 8);
    EXPECT_LE(p.GetRight(), w->GetScreenRect().GetRight() - 18);
    EXPECT_GE(p.GetLeft(), w->GetScreenRect().GetLeft() + 18);
    test::shot(w, "overview-chooser");

    // A second click, an outside click and Escape close it. Clicks on one button are spaced
    // beyond the double-click time, as a player's are.
    const auto click_button = [&] {
        pump(500);
        test::click_at(on_button);
    };
    click_button();
    EXPECT_TRUE(pump_until([&] { return w->column_panel() == nullptr; }));
    click_button();
    ASSERT_TRUE(pump_until([&] { return w->column_panel() != nullptr; }));
    test::click_at(w->status()->GetScreenRect().GetPosition() + wxPoint(5, 5));
    EXPECT_TRUE(pump_until([&] { return w->column_panel() == nullptr; }));
    click_button();
    ASSERT_TRUE(pump_until([&] { return w->column_panel() != nullptr; }));
    ASSERT_TRUE(test::wait_for_keys(w));
    test::press_key(WXK_ESCAPE);
    EXPECT_TRUE(pump_until([&] { return w->column_panel() == nullptr; }));

    // Unticking the first box removes its column at once and survives a reopening.
    click_button();
    ASSERT_TRUE(pump_until([&] { return w->column_panel() != nullptr; }));
    pump(200);
    panel = w->column_panel();
    // The first ticked box of the first category that has one.
    CheckBox* first = nullptr;
    for (std::size_t c = 0; c < panel->category_buttons().size() && !first; ++c) {
        panel->category_buttons()[c]->invoke();
        pump(100);
        panel = w->column_panel();
        for (CheckBox* box : panel->boxes())
            if (box->value() && !first) first = box;
    }
    ASSERT_NE(first, nullptr);
    const std::string name = utf8(first->text());
    const auto headers = [&] {
        std::vector<std::string> out;
        for (const auto& c : w->raid_table()->model().columns()) out.push_back(c.name);
        return out;
    };
    ASSERT_NE(std::find(headers().begin(), headers().end(), name), headers().end());
    test::click_at(first->GetScreenRect().GetPosition() + wxPoint(9, first->GetSize().y / 2));
    ASSERT_TRUE(pump_until([&] { return !first->value(); }));
    pump(50);
    const auto now = headers();
    EXPECT_EQ(std::find(now.begin(), now.end(), name), now.end());
    EXPECT_NE(w->column_panel(), nullptr);  // a click inside keeps it open
    // Stored once the ticks settle.
    ASSERT_TRUE(pump_until([&] { return stored().contains("overview_columns"); }, 3000));
    reopen();
    w = window();
    const auto kept = headers();
    EXPECT_EQ(std::find(kept.begin(), kept.end(), name), kept.end());

    // "恢复默认" in "货币" gives exactly the defaults.
    test::click_at(w->column_button()->GetScreenRect().GetPosition() + wxPoint(20, 15));
    ASSERT_TRUE(pump_until([&] { return w->column_panel() != nullptr; }));
    panel = w->column_panel();
    panel->sections()->choose(1);
    pump(100);
    for (Button* c : panel->category_buttons())
        if (utf8(c->text()).starts_with("货币")) c->invoke();
    pump(100);
    ASSERT_EQ(panel->model().category(), "货币");
    panel->button(u8("全不选"))->invoke();
    pump(100);
    for (CheckBox* box : panel->boxes()) EXPECT_FALSE(box->value());
    panel->button(u8("恢复默认"))->invoke();
    pump(100);
    const auto& columns = panel->model().current_columns();
    ASSERT_EQ(columns.size(), panel->boxes().size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(panel->boxes()[i]->value(), w->model().column_default_selected(columns[i], 1))
            << utf8(panel->boxes()[i]->text());
    test::shot(w, "overview-chooser-currencies");
}

TEST_F(OverviewWindow, AFlavourWithThreeHundredCharactersFitsTheScreenAndScrolls) {
    std::vector<sample::SampleAccount> accounts;
    for (int a = 0; a < 30; ++a) {
        sample::SampleAccount account{fmt::format("ACCOUNT{:02}", a), {}};
        for (int c = 0; c < 10; ++c)
            account.characters.push_back({1001 + c % 2,
                                          c % 2 ? "Firemaw" : "阿拉希",
                                          fmt::format("角色{:02}x{}", a, c),
                                          "MAGE",
                                          80,
                                          500.0 + a + c * 0.1,
                                          1000 + a,
                                          {}});
        accounts.push_back(std::move(account));
    }
    make_install({"titan"}, accounts);
    CharacterOverview* w = open();
    EXPECT_EQ(w->raid_table()->model().order().size(), 300u);
    EXPECT_EQ(utf8(w->status()->text()), "当前 300 个角色 · 本机 Corvane 存档");
    const wxRect work = wxDisplay(0u).GetClientArea();
    EXPECT_LE(w->GetSize().y, work.height);
    EXPECT_LE(w->GetSize().x, work.width);
    // Both tables show their headers and scroll their rows.
    for (OverviewTable* t : {w->raid_table(), w->currency_table()}) {
        EXPECT_TRUE(t->model().scroll_bars().vertical);
        EXPECT_GT(t->model().max_scroll_y(), 0);
        EXPECT_TRUE(work.Contains(t->canvas()->GetScreenRect())) << "table off the screen";
    }
    // The wheel scrolls the raid table by whole rows.
    OverviewTable* raids = w->raid_table();
    test::move_pointer(on_screen(raids, 40, 100));
    ASSERT_TRUE(test::wheel_down());
    ASSERT_TRUE(pump_until([&] { return raids->model().scroll_y() > 0; }, 2000));
    const auto [first, last] = raids->model().visible_rows();
    EXPECT_GT(first, 0u);
    EXPECT_LT(last, 300u);
    test::shot(w, "overview-300");
}

TEST_F(OverviewWindow, TheBorderShowsWhetherTheWindowHasTheFocus) {
    CharacterOverview* w = open();
    const auto border = [&] {
        return test::screen_pixel(w->GetScreenPosition() + wxPoint(0, w->GetSize().y / 2));
    };
    test::click_at(w->status()->GetScreenRect().GetPosition() + wxPoint(5, 5));
    ASSERT_TRUE(test::wait_for_keys(w));
    EXPECT_TRUE(pump_until([&] { return test::near(border(), colour(OVERVIEW_BORDER_ACTIVE)); }))
        << test::hex(border());
    // The main window takes the focus: the border dims.
    frame->Raise();
    test::click_at(frame->GetScreenPosition() + wxPoint(10, 10));
    EXPECT_TRUE(pump_until([&] { return test::near(border(), colour(OVERVIEW_BORDER_INACTIVE)); }))
        << test::hex(border());
}

TEST_F(OverviewWindow, APathsProviderThatFailsIsShownAndClosesTheWindow) {
    wxString title, message;
    MessageDialog::set_shown_hook([&](MessageDialog& d) {
        title = d.title_label()->text();
        message = d.message();
        d.call_later(100, [dialog = &d] { dialog->cancel(); });
    });
    CharacterOverview* w = open();
    ASSERT_NE(w, nullptr);
    opener->close();
    pump(100);
    paths_fail = true;
    opener->show();
    EXPECT_TRUE(pump_until([&] { return opener->window() == nullptr; }, 5000));
    EXPECT_EQ(utf8(title), "无法查看角色总览");
    EXPECT_EQ(utf8(message), "路径表不可用");
}

// A window that cannot be built stays inside the opener: the notice goes, the failure is
// logged, nothing is shown, and the next click opens the window.
TEST_F(OverviewWindow, AWindowThatCannotBeBuiltIsLoggedAndTheNextClickOpensIt) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* logged;
    } cases[] = {
        {"a standard exception", [] { throw std::system_error(EAGAIN, std::generic_category()); },
         "打开角色总览失败"},
        {"anything else", [] { throw 42; }, "打开角色总览失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool fail = true;
        OverviewHost host;
        host.parent = frame;
        host.settings = store.get();
        host.paths = [this] { return paths; };
        host.program_dir = dir->path() / "program";
        host.show_notice = [this](const std::string& text) { notice = text; };
        host.clear_notice = [this](const std::string& text) {
            if (notice == text) notice.clear();
        };
        host.make_window = [&](wxWindow* parent, OverviewOptions options) {
            if (fail) c.fail();
            return new CharacterOverview(parent, std::move(options));
        };
        opener = std::make_unique<OverviewOpener>(std::move(host));
        varnel::log::Capture log;
        EXPECT_NO_THROW(opener->show());
        EXPECT_EQ(opener->window(), nullptr);
        EXPECT_EQ(notice, "");
        EXPECT_TRUE(log.contains(c.logged));
        fail = false;
        opener->show();
        ASSERT_NE(opener->window(), nullptr);
        EXPECT_EQ(notice, "正在打开角色总览…");
        EXPECT_TRUE(pump_until([&] { return opener->window()->shown_once(); }, 15000));
        EXPECT_EQ(notice, "");
        opener.reset();
        pump(100);
    }
}

}  // namespace
}  // namespace varnel::ui
