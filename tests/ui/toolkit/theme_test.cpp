#include <gtest/gtest.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "support/ui_test.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/options.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {
namespace {

TEST(Colour, LegacyWordsMapToThemeAndEverythingElseIsUnchanged) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"black", "#9bb0c0"},
        {"green", "#71e697"},
        {"red", "#ef8790"},
        {"orange", "#ffda78"},
        {"blue", "#20c8e8"},
        {"Green", "#71e697"},
        {"#71E697", "#71E697"},
        {"#123456", "#123456"},
        {"white", "white"},
        {"greenish", "greenish"},
        {"", ""},
        {"yellow", "yellow"},
    };
    for (const auto& c : cases) EXPECT_EQ(color(c.in), c.out) << c.in;
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const struct {
        double in;
        int out;
    } cases[] = {{19.5, 20}, {20.5, 20}, {0.5, 0},   {1.5, 2},  {2.5, 2},
                 {72.0, 72}, {19.4, 19}, {19.6, 20}, {-0.5, 0}, {-1.5, -2}};
    for (const auto& c : cases) EXPECT_EQ(round_half_even(c.in), c.out) << c.in;
}

TEST(Fonts, ThemeFontHasTheFamilyAndAScaledPixelHeight) {
    // The program's own font first, the system face it was cut from behind it.
    EXPECT_EQ(FONT(), "Varnel UI Sans,Noto Sans CJK SC");
    const wxFont f = font_at(13, true, 1.5);
    EXPECT_EQ(f.GetFaceName(), FONT());
    EXPECT_EQ(f.GetWeight(), wxFONTWEIGHT_BOLD);
    // The pixel height is the em: an ideograph of a 20-pixel font is 20 pixels wide and high.
    EXPECT_EQ(test::em_pixels(f), 20);
    for (const int px : {12, 13, 14, 18, 20})
        EXPECT_EQ(test::em_pixels(font_at(px, false, 1.0)), px) << px;
}

class TableLabelTest : public test::WindowTest {
  protected:
    void TearDown() override {
        set_scaling(1.0);
        WindowTest::TearDown();
    }
};

TEST_F(TableLabelTest, FollowsTheScalingFactorWithHalfToEvenRounding) {
    set_scaling(1.0);
    auto* grid = new wxFlexGridSizer(2, 1, 1);
    TableLabelStyle style;
    style.height = 48;
    style.padding = 10;
    auto* cell = new TableLabel(host, u8("正式服"), style);
    grid->Add(cell, 0, wxEXPAND);
    grid->Add(new TableLabel(host, "x"), 0, wxEXPAND);
    host->SetSizer(grid);
    show();
    EXPECT_EQ(cell->font_pixel_height(), 13);
    EXPECT_GE(grid->GetRowHeights()[0], 48);

    set_scaling(1.5);
    host->Layout();
    test::pump(50);
    EXPECT_EQ(cell->font_pixel_height(), 20);  // round(19.5)
    EXPECT_EQ(test::em_pixels(cell->GetFont()), 20);
    EXPECT_EQ(cell->padding_pixels(), 15);
    EXPECT_GE(grid->GetRowHeights()[0], 72);
    EXPECT_GE(cell->GetSize().y, 72);

    // A cell created while the factor is 1.5 starts scaled.
    auto* later = new TableLabel(host, "y", style);
    EXPECT_EQ(later->font_pixel_height(), 20);
    EXPECT_EQ(later->row_pixels(), 72);
}

TEST_F(TableLabelTest, ReconfiguringAppliesOnlyChangedValues) {
    auto* cell = new TableLabel(host, u8("未配置"));
    show();
    int paints = 0;
    cell->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    });
    Options same;
    same.text = u8("未配置");
    same.foreground = "#e7eff5";
    same.fill = std::string(PANEL);
    cell->configure(same);
    test::pump(100);
    EXPECT_EQ(paints, 0);

    Options muted;
    muted.foreground = "black";  // the legacy word for MUTED
    EXPECT_EQ(changed_options(*cell, muted).foreground, "black");
    cell->configure(muted);
    test::pump_until([&] { return paints > 0; });
    EXPECT_EQ(cell->current_options().foreground, "#9bb0c0");
    EXPECT_FALSE(changed_options(*cell, muted).foreground);
}

TEST_F(TableLabelTest, InstallThemeColoursTheRootAndCanRunAgain) {
    auto* notes =
        new wxTextCtrl(host, wxID_ANY, "notes", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    install_theme(frame);
    EXPECT_EQ(test::hex(notes->GetBackgroundColour()), "#162731");
    EXPECT_EQ(test::hex(notes->GetForegroundColour()), "#e7eff5");
    install_theme(frame);
    EXPECT_TRUE(theme_installed(frame));
    EXPECT_EQ(test::hex(frame->GetBackgroundColour()), "#101c26");
    EXPECT_EQ(frame->GetFont().GetFaceName(), FONT());
}

}  // namespace
}  // namespace varnel::ui
