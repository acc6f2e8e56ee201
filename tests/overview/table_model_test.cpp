#include "overview/table_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace varnel::overview {
namespace {

// ASCII 7 px, every other character 12 px (the ellipsis included); bold adds 1 px per character.
class FakeMeasure : public TextMeasure {
  public:
    int width(std::string_view text, bool bold) const override {
        int w = 0;
        for (std::size_t i = 0; i < text.size();) {
            const auto b = static_cast<unsigned char>(text[i]);
            const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            w += (n == 1 ? 7 : 12) + (bold ? 1 : 0);
            i += n;
            ++calls;
        }
        return w;
    }
    mutable int calls = 0;
};

Cell text_cell(std::string text, SortValue sort = {}) {
    return cell(std::move(text), std::move(sort));
}

TableRow row(std::vector<Cell> cells, bool total = false) {
    return TableRow{std::move(cells), total};
}

TEST(TableText, FitByWholeCharacters) {
    const FakeMeasure m;
    struct Case {
        std::string text;
        int available;
        std::string expected;
    } cases[] = {
        {"abc", 21, "abc"},           // fits exactly
        {"abcdef", 40, "abcd…"},      // 4 * 7 + 12 = 40
        {"abcdef", 39, "abc…"},       // one pixel less drops one character
        {"团本进度表", 47, "团本…"},  // 2 * 12 + 12 = 36; three would be 48
        {"团本进度表", 11, ""},       // not even the ellipsis
        {"团本进度表", 12, "…"},      // only the ellipsis
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string shown = fit_text(c.text, c.available, false, m);
        EXPECT_EQ(shown, c.expected) << c.text << " in " << c.available;
        EXPECT_LE(m.width(shown, false), std::max(c.available, 0));
    }
    // Bold text is wider, so it is cut earlier.
    EXPECT_EQ(fit_text("abcdef", 40, true, m), "abc…");
    // A malformed byte is one character; the cut never produces half a sequence.
    const std::string cut = fit_text("ab\xE5\x9B\xbd\xE5\x9B", 40, false, m);
    EXPECT_EQ(cut.substr(0, 2), "ab");
}

TEST(TableWidths, FittedToTheWidestContentWithMinimumAndCap) {
    FakeMeasure m;
    TableModel t;
    Cell with_icon = text_cell("abc");
    with_icon.icon = icon_key("titan", "icon", "classicon_mage");
    Cell parts = text_cell("x");
    parts.parts = {{"12", icon_key("titan", "icon", "trade_alchemy"), {}}, {"345", {}, {}}};
    Cell two_lines = text_cell("a\nabcdefghij");
    t.set_data(
        {{"角色", {}}, {"a", {}}, {"b", {}}, {"c", {}}, {"限宽", 60}},
        {row({with_icon, text_cell("ab"), parts, two_lines, text_cell("一二三四五六七八九十")}),
         row({text_cell("abcdefghijklmnop"), {}, {}, {}, {}}, true)},
        m);
    // Header 24 + 20 = 44; icon cell 21 + 48 = 69; total row bold 16 * 8 + 20 = 148.
    EXPECT_EQ(t.widths()[0], 148);
    EXPECT_EQ(t.widths()[1], 50);  // minimum
    // Parts: (14 + 26 + 8) + (21 + 8) + 12 = 89.
    EXPECT_EQ(t.widths()[2], 89);
    EXPECT_EQ(t.widths()[3], 70 + 20);  // the widest line
    EXPECT_EQ(t.widths()[4], 60);       // capped
    EXPECT_EQ(t.content_width(), 148 + 50 + 89 + 90 + 60);
    EXPECT_EQ(t.content_height(), 32 + 2 * 32);
    EXPECT_EQ(t.column_left(2), 198);

    // Cut text: 60 - 10 - 10 = 40 pixels: two ideographs and the ellipsis.
    EXPECT_EQ(t.cell_view(0, 4).lines, std::vector<std::string>{"一二…"});
    EXPECT_TRUE(t.cell_view(0, 4).shortened);
    EXPECT_FALSE(t.cell_view(0, 3).shortened);
    EXPECT_EQ(t.cell_view(0, 3).lines.size(), 2u);
    EXPECT_EQ(t.cell_view(0, 0).text_offset, 38);
    EXPECT_EQ(t.cell_view(0, 2).part_icon_x, (std::vector<int>{21, -1}));
    EXPECT_EQ(t.cell_view(0, 2).part_x, (std::vector<int>{36, 58}));

    // Without rows: the header and one empty row's height.
    t.set_data({{"名字", {}}}, {}, m);
    EXPECT_EQ(t.content_height(), 64);
    EXPECT_EQ(t.widths()[0], 50);
    EXPECT_TRUE(t.order().empty());
}

TEST(TableWidths, LongCappedHeaderIsCutAndItsTipIsTheWholeName) {
    const FakeMeasure m;
    TableModel t;
    const std::string name = "时空扭曲徽章兑换券";  // 9 * 12 = 108 > 96 - 20
    t.set_data({{"角色", {}}, {name, 96}}, {row({text_cell("a"), text_cell("1")})}, m);
    EXPECT_EQ(t.widths()[1], 96);
    EXPECT_TRUE(t.header_shortened(1));
    EXPECT_EQ(t.header_text(1), "时空扭曲徽…");  // 5 * 12 + 12 = 72 <= 76
    t.set_viewport(400, 200);
    const auto tip = t.tip_at(t.column_left(1) + 5, 10);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text, name);
    EXPECT_EQ(tip->rect, (Rect{t.column_left(1), 0, t.column_left(1) + 96, 32}));
    EXPECT_FALSE(t.tip_at(5, 10));  // a header that fits has no tip
}

// The display order of the first cells' texts.
std::vector<std::string> shown(const TableModel& t) {
    std::vector<std::string> out;
    for (std::size_t r : t.order()) out.push_back(t.cell(r, 0).text);
    return out;
}

TEST(TableSort, HeaderClicksSortReverseAndKeepTheTotalLast) {
    const FakeMeasure m;
    TableModel t;
    auto make = [&] {
        std::vector<TableRow> rows = {
            row({text_cell("a", 610.0), text_cell("", {})}),
            row({text_cell("b", 620.0), text_cell("", 0.5)}),
            row({text_cell("c", 600.0), text_cell("", std::string("text"))}),
            row({text_cell("d", 620.0), text_cell("", {})}),
            row({text_cell("e", {}), text_cell("", 0.25)}),
            row({text_cell("合计"), text_cell("")}, true),
        };
        t.set_data({{"角色", {}}, {"团本", {}}}, rows, m);
    };
    make();
    EXPECT_EQ(shown(t), (std::vector<std::string>{"a", "b", "c", "d", "e", "合计"}));

    const struct {
        std::size_t click;
        std::vector<std::string> order;
    } steps[] = {
        // First column starts highest first; equal keys keep their order; no value last.
        {0, {"b", "d", "a", "c", "e", "合计"}},
        {0, {"c", "a", "b", "d", "e", "合计"}},
        // Another column ascending: numbers, then texts, then rows without a value.
        {1, {"e", "b", "c", "a", "d", "合计"}},
        {1, {"c", "b", "e", "a", "d", "合计"}},
    };
    for (const auto& s : steps) {
        t.click_header(s.click);
        EXPECT_EQ(shown(t), s.order) << "after a click on column " << s.click;
    }
    // The sort survives new data; a sort column beyond the columns is ignored but kept.
    make();
    EXPECT_EQ(shown(t), (std::vector<std::string>{"c", "b", "e", "a", "d", "合计"}));
    t.set_data({{"角色", {}}}, {row({text_cell("z", 1.0)}), row({text_cell("y", 2.0)})}, m);
    EXPECT_EQ(shown(t), (std::vector<std::string>{"z", "y"}));
    make();
    EXPECT_EQ(t.sort_column(), 1u);

    EXPECT_EQ(t.row_fill(0), TABLE_ROW_EVEN);
    EXPECT_EQ(t.row_fill(1), TABLE_ROW_ODD);
    EXPECT_EQ(t.row_fill(5), TABLE_ROW_TOTAL);
}

TEST(TableSort, ValueOrderIsStrict) {
    const SortValue values[] = {
        -1.0, 0.0, 2.5, std::nan(""), std::string("a"), std::string("b"), SortValue{}};
    // Each value is before every later one and never before itself or an earlier one.
    for (std::size_t i = 0; i < std::size(values); ++i)
        for (std::size_t j = 0; j < std::size(values); ++j)
            EXPECT_EQ(sort_value_less(values[i], values[j]), i < j) << i << " vs " << j;
}

TEST(TableTips, CellTipsCutTextsAndNothingElse) {
    const FakeMeasure m;
    TableModel t;
    Cell tipped = text_cell("3/8");
    tipped.tip = "○ 首领一\n● 首领二";
    t.set_data({{"角色", {}}, {"团本", {}}, {"货币", 60}},
               {row({text_cell("a"), tipped, text_cell("一二三四五六七")}),
                row({text_cell("b"), text_cell("x"), text_cell("12")})},
               m);
    t.set_viewport(t.content_width(), t.content_height());
    const int c1 = t.column_left(1), c2 = t.column_left(2);
    const auto tip = t.tip_at(c1 + 1, 32);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text, "○ 首领一\n● 首领二");
    EXPECT_EQ(tip->rect, (Rect{c1, 32, c2, 64}));
    // Right and bottom edges are outside.
    EXPECT_FALSE(t.tip_at(c1 + 1, 64));
    ASSERT_TRUE(t.tip_at(c2 + 1, 40));
    EXPECT_EQ(t.tip_at(c2 + 1, 40)->text, "一二三四五六七");
    EXPECT_FALSE(t.tip_at(c2 + 1, 70));  // "12" fits
    EXPECT_FALSE(t.tip_at(1, 40));
    EXPECT_FALSE(t.tip_at(c1 + 1, 200));  // below the rows
}

TEST(TableViewport, ScrollBarsVisibleRangeAndHitsFollowTheScroll) {
    const FakeMeasure m;
    TableModel t;
    std::vector<TableColumn> columns;
    for (int c = 0; c < 60; ++c) columns.push_back({"列" + std::to_string(c), {}});
    std::vector<TableRow> rows;
    for (int r = 0; r < 300; ++r) {
        TableRow tr;
        for (int c = 0; c < 60; ++c) {
            Cell cl = text_cell("r" + std::to_string(r));
            if (c == 1) cl.tip = "tip " + std::to_string(r);
            tr.cells.push_back(cl);
        }
        rows.push_back(std::move(tr));
    }
    t.set_data(columns, rows, m);
    EXPECT_EQ(t.content_height(), 32 + 300 * 32);
    // A viewport that holds all: no bars.
    t.set_viewport(t.content_width(), t.content_height());
    EXPECT_FALSE(t.scroll_bars().horizontal);
    EXPECT_FALSE(t.scroll_bars().vertical);
    EXPECT_EQ(t.max_scroll_y(), 0);

    t.set_viewport(800, 600);
    const ScrollBars b = t.scroll_bars();
    EXPECT_TRUE(b.horizontal);
    EXPECT_TRUE(b.vertical);
    EXPECT_EQ(b.h_track, (Rect{0, 590, 790, 600}));
    EXPECT_EQ(b.v_track, (Rect{790, 32, 800, 590}));
    EXPECT_EQ(t.max_scroll_y(), t.content_height() - 590);
    EXPECT_EQ(t.max_scroll_x(), t.content_width() - 790);
    EXPECT_EQ(t.visible_rows(), (std::pair<std::size_t, std::size_t>{0, 18}));

    t.scroll_to(1'000'000, 320);
    EXPECT_EQ(t.scroll_x(), t.max_scroll_x());
    EXPECT_EQ(t.scroll_y(), 320);
    EXPECT_EQ(t.visible_rows(), (std::pair<std::size_t, std::size_t>{10, 28}));
    EXPECT_EQ(t.row_top(10), 32);
    const auto [first, last] = t.visible_columns();
    EXPECT_EQ(last, 60u);
    EXPECT_LT(first, 60u);
    // The scrolled thumb sits at the end of its track.
    EXPECT_EQ(t.scroll_bars().h_thumb.right, 790);

    t.scroll_to(0, 320);
    // The header band stays; the row under y = 40 is row 10 now.
    const auto tip = t.tip_at(t.column_left(1) + 2, 40);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text, "tip 10");
    EXPECT_EQ(t.header_at(t.column_left(1) + 2, 10), 1u);
    EXPECT_FALSE(t.tip_at(5, 595));  // on the scroll bar
    t.scroll_by(0, -1000);
    EXPECT_EQ(t.scroll_y(), 0);
}

}  // namespace
}  // namespace varnel::overview
