#include <gtest/gtest.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "support/ui_test.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/check_box.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/entry.h"
#include "ui/toolkit/hover_tip.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/panels.h"
#include "ui/toolkit/screenshot.h"
#include "ui/toolkit/scroll_frame.h"
#include "ui/toolkit/segmented.h"
#include "ui/toolkit/switch.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {
namespace {

using test::near;
using test::pixel;

class Widgets : public test::WindowTest {
  protected:
    // Places `w` at (x, y) of the host and shows everything.
    template <typename W>
    W* place(W* w, int x = 20, int y = 20) {
        w->SetSize(wxRect(wxPoint(x, y), w->GetBestSize()));
        return w;
    }
    wxImage shot(wxWindow* w) { return test::shot(w); }
};

TEST_F(Widgets, SwitchThumbSitsWhereTheGeometrySaysAtScalingOne) {
    auto* on = place(new AppleSwitch(host), 20, 20);
    auto* off = place(new AppleSwitch(host), 20, 70);
    on->set_value(true);
    show();
    const wxImage a = shot(on), b = shot(off);
    const wxColour white(255, 255, 255), track_on = colour(SWITCH_TRACK_ON),
                                         track_off = colour(SWITCH_TRACK_OFF);
    // On: thumb centred 30 px from the track's left edge, 12 down, radius 10.
    EXPECT_TRUE(near(pixel(a, 30, 12), white));
    EXPECT_TRUE(near(pixel(a, 30 - 8, 12), white));
    EXPECT_TRUE(near(pixel(a, 30 + 8, 12), white));
    EXPECT_TRUE(near(pixel(a, 30, 12 - 8), white));
    EXPECT_TRUE(near(pixel(a, 30 + 11, 12), track_on, 24)) << test::hex(pixel(a, 41, 12));
    EXPECT_TRUE(near(pixel(a, 30 - 12, 12), track_on, 24)) << test::hex(pixel(a, 18, 12));
    EXPECT_TRUE(near(pixel(a, 30, 12 - 11), track_on, 24));
    // Off: thumb at 12, the on position shows the off track.
    EXPECT_TRUE(near(pixel(b, 12, 12), white));
    EXPECT_TRUE(near(pixel(b, 30, 12), track_off, 8)) << test::hex(pixel(b, 30, 12));
    // The outline takes the outline colour when off.
    EXPECT_TRUE(near(pixel(b, 21, 0), colour(SWITCH_OUTLINE_OFF), 30))
        << test::hex(pixel(b, 21, 0));

    const SwitchStyle style;
    const struct {
        bool on;
        double s;
        double x, y;
        int r;
    } cases[] = {{true, 1, 30, 12, 10},
                 {false, 1, 12, 12, 10},
                 {true, 2, 60, 24, 20},
                 {false, 1.5, 18, 18, 15}};
    for (const auto& c : cases) {
        const ThumbGeometry g = thumb_geometry(style, c.on, c.s);
        EXPECT_DOUBLE_EQ(g.centre_x, c.x);
        EXPECT_DOUBLE_EQ(g.centre_y, c.y);
        EXPECT_EQ(g.radius, c.r);
    }
}

TEST_F(Widgets, SwitchGrowsWithTheScalingFactor) {
    set_scaling(1.5);
    auto* on = place(new AppleSwitch(host), 20, 20);
    on->set_value(true);
    show();
    const wxImage a = shot(on);
    set_scaling(1.0);
    EXPECT_EQ(on->GetSize(), wxSize(75, 36));
    // Thumb centre 1.5 * 30 = 45, radius round(1.5 * 10) = 15.
    EXPECT_TRUE(near(pixel(a, 45, 18), wxColour(255, 255, 255)));
    EXPECT_TRUE(near(pixel(a, 45 + 13, 18), wxColour(255, 255, 255)));
    EXPECT_TRUE(near(pixel(a, 45 + 17, 18), colour(SWITCH_TRACK_ON), 24))
        << test::hex(pixel(a, 62, 18));
}

TEST_F(Widgets, SwitchClickTogglesAndCallsItsCommand) {
    std::vector<bool> calls;
    auto* sw = place(new AppleSwitch(host, {}, {}, [&](bool v) { calls.push_back(v); }));
    show();
    test::click_at(sw->GetScreenRect().GetPosition() + wxPoint(20, 12));
    ASSERT_TRUE(test::pump_until([&] { return calls.size() == 1; }));
    EXPECT_TRUE(sw->value());
    EXPECT_TRUE(sw->hovered());
    sw->set_value(false);  // programmatic: no command
    test::pump(30);
    EXPECT_EQ(calls, std::vector<bool>{true});
}

TEST_F(Widgets, TwoQuickClicksOnAButtonRunItsCommandTwice) {
    int runs = 0;
    auto* button = place(new Button(host, "twice", ButtonStyle{}, [&] { ++runs; }));
    show();
    const wxRect r = button->GetScreenRect();
    test::move_pointer(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    wxUIActionSimulator sim;
    sim.MouseClick();
    sim.MouseClick();  // within the double-click time: the second press comes as a double click
    EXPECT_TRUE(test::pump_until([&] { return runs == 2; })) << runs;
}

TEST_F(Widgets, TwoQuickClicksOnASwitchToggleItTwice) {
    std::vector<bool> calls;
    auto* sw = place(new AppleSwitch(host, {}, {}, [&](bool v) { calls.push_back(v); }));
    show();
    test::move_pointer(sw->GetScreenRect().GetPosition() + wxPoint(20, 12));
    wxUIActionSimulator sim;
    sim.MouseClick();
    sim.MouseClick();
    EXPECT_TRUE(test::pump_until([&] { return calls.size() == 2; })) << calls.size();
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

TEST_F(Widgets, LabelReconfiguredWithItsOwnValuesDoesNotRepaint) {
    auto* label = place(new Label(host, u8("同步已开启")));
    show();
    int paints = 0;
    label->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    });
    Options same;
    same.text = u8("同步已开启");
    same.foreground = std::string(FG);
    for (int i = 0; i < 5; ++i) label->configure(same);
    test::pump(150);
    EXPECT_EQ(paints, 0);

    Options green;
    green.foreground = "green";
    label->configure(green);
    ASSERT_TRUE(test::pump_until([&] { return paints > 0; }));
    EXPECT_EQ(label->current_options().foreground, "#71e697");

    paints = 0;
    Options same_green;
    same_green.foreground = "#71E697";  // the same colour, spelled differently
    label->configure(same_green);
    test::pump(150);
    EXPECT_EQ(paints, 0);

    Options text;
    text.text = u8("同步未开启");
    label->SetMinSize(wxSize(300, 40));  // a size of the caller's survives new texts
    label->configure(text);
    ASSERT_TRUE(test::pump_until([&] { return paints > 0; }));
    EXPECT_EQ(label->text(), u8("同步未开启"));
    EXPECT_EQ(label->GetMinSize(), wxSize(300, 40));
}

TEST_F(Widgets, ButtonsShowHoverPrimaryAndDisabledStates) {
    int clicks = 0;
    auto* normal = place(new Button(host, u8("刷新"), {}, [&] { ++clicks; }), 20, 20);
    ButtonStyle primary_style;
    primary_style.primary = true;
    auto* primary = place(new Button(host, u8("检查更新"), primary_style), 20, 70);
    show();
    EXPECT_EQ(normal->GetSize(), wxSize(100, 32));
    EXPECT_TRUE(near(pixel(shot(normal), 6, 16), colour(PANEL)));
    EXPECT_TRUE(near(pixel(shot(normal), 0, 16), colour(BORDER), 20));
    EXPECT_TRUE(near(pixel(shot(primary), 6, 16), colour(ACCENT)));

    test::move_pointer(normal->GetScreenPosition() + wxPoint(6, 16));
    ASSERT_TRUE(test::pump_until([&] { return normal->hovered(); }));
    test::pump(50);
    const wxImage hover_shot = shot(normal);
    EXPECT_TRUE(normal->hovered());
    EXPECT_TRUE(near(pixel(hover_shot, 6, 16), colour(HOVER)))
        << test::hex(pixel(hover_shot, 6, 16));
    test::click_at(normal->GetScreenPosition() + wxPoint(6, 16));
    ASSERT_TRUE(test::pump_until([&] { return clicks == 1; }));

    Options disabled;
    disabled.state = State::disabled;
    normal->configure(disabled);
    test::click_at(normal->GetScreenPosition() + wxPoint(6, 16));
    test::pump(60);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(normal->hovered());
}

TEST_F(Widgets, ScrollFrameShowsItsBarOnlyWhileTheContentOverflows) {
    auto* frame = new AutoHidingScrollableFrame(host);
    frame->SetSize(20, 20, 300, 200);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    frame->content()->SetSizer(rows);
    show();
    EXPECT_FALSE(frame->bar_shown());

    std::vector<wxWindow*> added;
    for (int i = 0; i < 30; ++i) {
        auto* row = new Label(frame->content(), wxString::Format("row %d", i));
        row->SetMinSize(wxSize(200, 30));
        rows->Add(row);
        added.push_back(row);
        frame->content_changed();
    }
    EXPECT_TRUE(frame->check_pending());
    const int checks = frame->checks_run();
    ASSERT_TRUE(test::pump_until([&] { return frame->bar_shown(); }));
    EXPECT_LE(frame->checks_run() - checks,
              2);  // thirty changes, one check and the one its own resize queues
    frame->scroll_to(250);
    EXPECT_EQ(frame->scroll_offset(), 250);
    EXPECT_EQ(frame->content()->GetPosition().y, -250);
    test::pump(50);
    // The bar is drawn at the right edge: track in PANEL with a BORDER thumb part-way down.
    const wxImage picture = shot(frame);
    EXPECT_TRUE(near(pixel(picture, 295, 2), colour(PANEL)));

    // Shrink until everything fits: the bar goes and the content shows from the top.
    for (size_t i = 2; i < added.size(); ++i) added[i]->Destroy();
    rows->Layout();
    frame->content_changed();
    ASSERT_TRUE(test::pump_until([&] { return !frame->bar_shown(); }));
    EXPECT_EQ(frame->scroll_offset(), 0);
    EXPECT_EQ(frame->content()->GetPosition().y, 0);
    EXPECT_EQ(frame->content()->GetSize().x, 300);
}

TEST_F(Widgets, ComboBoxDrawsTheArrowSquareAndChoosesFromItsList) {
    std::vector<wxString> chosen;
    ComboStyle style;
    style.width = 160;
    style.height = 36;
    auto* combo =
        place(new BorderedComboBox(host, {u8("时光服"), u8("正式服"), u8("经典旧世")}, style,
                                   [&](const wxString& v) { chosen.push_back(v); }));
    show();
    EXPECT_EQ(combo->GetSize(), wxSize(160, 36));
    const wxImage picture = shot(combo);
    const ComboSeparator sep = combo_separator(style, 1.0);
    EXPECT_DOUBLE_EQ(sep.x, 124);
    EXPECT_TRUE(near(pixel(picture, 124, 18), colour(style.border), 30))
        << test::hex(pixel(picture, 124, 18));
    EXPECT_TRUE(near(pixel(picture, 110, 5), colour(style.fill)));
    EXPECT_TRUE(near(pixel(picture, 130, 5), colour(style.arrow)));

    test::click_at(combo->GetScreenPosition() + wxPoint(40, 18));
    ASSERT_TRUE(test::pump_until([&] { return combo->list_open(); }));
    wxWindow* list = combo->list_window();
    ASSERT_TRUE(test::pump_until([&] { return list->IsShownOnScreen(); }));
    // The second row of the list (28 px rows).
    test::click_at(list->GetScreenPosition() + wxPoint(30, 28 + 14));
    ASSERT_TRUE(test::pump_until([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen.front(), u8("正式服"));
    EXPECT_EQ(combo->value(), u8("正式服"));
    EXPECT_TRUE(test::pump_until([&] { return !combo->list_open(); }));
}

TEST_F(Widgets, CheckBoxAndSegmentedSelectorAnswerClicks) {
    std::vector<bool> ticks;
    auto* box =
        place(new CheckBox(host, u8("团本"), {}, [&](bool v) { ticks.push_back(v); }), 20, 20);
    std::vector<wxString> tabs;
    auto* selector = place(new SegmentedSelector(host, {u8("无限服"), u8("正式服"), u8("时光服")},
                                                 {}, [&](const wxString& v) { tabs.push_back(v); }),
                           20, 70);
    show();
    test::click_at(box->GetScreenPosition() + wxPoint(9, box->GetSize().y / 2));
    ASSERT_TRUE(test::pump_until([&] { return ticks.size() == 1; }));
    EXPECT_TRUE(box->value());
    test::move_pointer(wxPoint(5, 5));
    test::pump(50);
    const wxImage ticked = shot(box);
    EXPECT_FALSE(box->hovered());
    const int top = (box->GetSize().y - 18) / 2;
    EXPECT_TRUE(near(pixel(ticked, 9, top + 3), colour(ACCENT)))
        << test::hex(pixel(ticked, 9, top + 3));
    EXPECT_TRUE(near(pixel(ticked, 8, top + 12), colour(PRIMARY_TEXT), 40))  // the tick
        << test::hex(pixel(ticked, 8, top + 12));

    const wxRect third = selector->segment_rect(2);
    test::click_at(selector->GetScreenPosition() + third.GetPosition() +
                   wxPoint(4, third.height / 2));
    ASSERT_TRUE(test::pump_until([&] { return tabs.size() == 1; }));
    EXPECT_EQ(tabs.front(), u8("时光服"));
    EXPECT_EQ(selector->selection(), 2);
    test::move_pointer(wxPoint(5, 5));
    test::pump(50);
    EXPECT_TRUE(
        near(pixel(shot(selector), third.x + 3, third.y + third.height / 2), colour(SELECTED)));
}

TEST_F(Widgets, RoundedPanelShowsOutlineFillAndParentBehindItsCorners) {
    auto* rounded = new RoundedPanel(host, std::string(PANEL), "#315568", 10);
    rounded->SetSize(20, 20, 200, 120);
    show();
    const wxImage p = shot(rounded);
    EXPECT_TRUE(near(pixel(p, 0, 0), colour(BG)));           // outside the corner
    EXPECT_TRUE(near(pixel(p, 100, 0), colour("#315568")));  // the outline
    EXPECT_TRUE(near(pixel(p, 100, 60), colour(PANEL)));     // the content
    EXPECT_EQ(rounded->content()->GetPosition(), wxPoint(1, 1));
    EXPECT_EQ(rounded->content()->GetSize(), wxSize(198, 118));
}

TEST_F(Widgets, EntryAndHeadingUseTheThemeSizes) {
    EntryStyle style;
    style.readonly = true;
    auto* entry = place(new Entry(host, "C:/Games", style), 20, 20);
    EXPECT_EQ(entry->current_options().text, wxString("C:/Games"));
    EXPECT_TRUE(entry->readonly());
    Options normal;
    normal.state = State::normal;
    entry->configure(normal);
    EXPECT_FALSE(entry->readonly());
    EXPECT_EQ(entry->GetBestSize().y, 32);

    auto* page = new wxPanel(host);
    page->SetSize(20, 80, 500, 200);
    const Heading h = heading(page, u8("设置"), u8("修改后自动保存"));
    page->Layout();
    show();
    EXPECT_EQ(h.title->GetPosition(), wxPoint(16, 12));
    EXPECT_EQ(test::em_pixels(h.title->GetFont()), 20);
    EXPECT_TRUE(h.title->GetFont().GetWeight() >= wxFONTWEIGHT_BOLD);
    ASSERT_NE(h.subtitle, nullptr);
    EXPECT_EQ(h.subtitle->GetPosition().x, 16);
    EXPECT_EQ(h.subtitle->GetPosition().y, 12 + h.title->GetSize().y + 4);
    EXPECT_EQ(h.subtitle->current_options().foreground, std::string(MUTED));
}

TEST(HoverTipPlacement, GoesBelowRightAndFlipsAtTheAreaEdges) {
    const wxRect area(0, 0, 1600, 1000);
    const wxSize tip(200, 60);
    const struct {
        wxPoint pointer;
        wxPoint expected;
    } cases[] = {
        {{100, 100}, {116, 116}},    // below and to the right
        {{1500, 100}, {1284, 116}},  // too far right: left of the pointer
        {{100, 980}, {116, 904}},    // too low: above the pointer
        {{1590, 990}, {1374, 914}},  // the bottom-right corner: above and to the left
        {{-50, 10}, {0, 26}},        // kept inside the area
    };
    for (const auto& c : cases)
        EXPECT_EQ(tip_position(tip, c.pointer, area), c.expected) << c.pointer.x;
}

TEST_F(Widgets, HoverTipShowsWrappedTextNearThePointer) {
    show();
    auto* tip = new HoverTip(host, wxString('x', 300));
    tip->show_at(wxPoint(100, 100));
    ASSERT_TRUE(test::pump_until([&] { return tip->IsShownOnScreen(); }));
    EXPECT_EQ(tip->GetPosition(), wxPoint(116, 116));
    EXPECT_LE(tip->GetSize().x, 420 + 20 + 2);
    EXPECT_GT(tip->GetSize().y, 40);  // wrapped over several lines
    test::pump(50);
    EXPECT_TRUE(near(pixel(capture_window(tip), 3, 3), colour("#243b49")));
    tip->Destroy();
}

}  // namespace
}  // namespace varnel::ui
