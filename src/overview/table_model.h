#pragma once
// The drawn overview table without widgets: column widths fitted to their content, texts cut
// with "…", the sort order of a header click, the viewport and its scroll bars, and what lies
// under a point (the tip targets). The canvas measures text through `TextMeasure` and draws
// what this model lays out. Interface thread only (one model per table).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overview/cells.h"

namespace varnel::overview {

inline constexpr int TABLE_HEADER_HEIGHT = 32;
inline constexpr int TABLE_ROW_HEIGHT = 32;
inline constexpr int TABLE_MIN_COLUMN_WIDTH = 50;
inline constexpr int TABLE_SCROLL_BAR = 10;  // thickness of a scroll bar inside the canvas
inline constexpr std::string_view TABLE_EMPTY_TEXT = "没有符合筛选条件的角色";
inline constexpr std::string_view ELLIPSIS = "…";

// Row colours: even rows PANEL, odd rows ROW_ODD, total rows ROW_TOTAL; the header cells.
inline constexpr std::string_view TABLE_ROW_EVEN = "#162731";
inline constexpr std::string_view TABLE_ROW_ODD = "#13232d";
inline constexpr std::string_view TABLE_ROW_TOTAL = "#203642";
inline constexpr std::string_view TABLE_HEADER_FILL = "#1c303c";

// Text widths in device pixels, in the table's text font or its bold font.
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    virtual int width(std::string_view text, bool bold) const = 0;
};

struct TableColumn {
    std::string name;
    std::optional<int> max_width;
    bool operator==(const TableColumn&) const = default;
};

struct TableRow {
    std::vector<Cell> cells;
    bool total = false;
};

// The lines of a cell's text (split at line feeds).
std::vector<std::string_view> text_lines(std::string_view text);

// The text itself when it fits `available`; else the longest prefix of whole characters that
// fits followed by "…"; empty when not even "…" fits.
std::string fit_text(std::string_view text, int available, bool bold, const TextMeasure& measure);

// One laid-out cell: the lines as shown and where its parts start.
struct CellView {
    std::vector<std::string> lines;  // after shortening
    std::vector<int> part_x;         // per part, the left edge of its text within the column
    std::vector<int> part_icon_x;    // per part with an icon, its centre; -1 without
    bool shortened = false;
    int text_offset = 10;  // 38 with an icon
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const Rect&) const = default;
};

// A tip target: the rectangle in canvas coordinates and the text to show.
struct TipTarget {
    Rect rect;
    std::string text;
    bool operator==(const TipTarget&) const = default;
};

// The scroll bars of the viewport, in canvas coordinates (empty rectangles when not shown).
struct ScrollBars {
    bool horizontal = false, vertical = false;
    Rect h_track, h_thumb, v_track, v_thumb;
};

class TableModel {
  public:
    // Replaces columns and rows, measures every cell once; keeps the sort column while it
    // exists. Rows must have one cell per column (missing cells count as empty).
    void set_data(std::vector<TableColumn> columns, std::vector<TableRow> rows,
                  const TextMeasure& measure);

    const std::vector<TableColumn>& columns() const { return columns_; }
    const std::vector<TableRow>& rows() const { return rows_; }
    const std::vector<int>& widths() const { return widths_; }
    int column_left(std::size_t column) const { return lefts_[column]; }
    int content_width() const { return content_width_; }
    int content_height() const { return content_height_; }

    // The header as shown (shortened for a column with max_width) and whether it was cut.
    const std::string& header_text(std::size_t column) const { return headers_[column]; }
    bool header_shortened(std::size_t column) const { return header_cut_[column]; }
    const CellView& cell_view(std::size_t row, std::size_t column) const;
    const Cell& cell(std::size_t row, std::size_t column) const;

    // ---- Sorting ----
    // A click on a header: the current sort column flips its direction; another column sorts
    // ascending, the first column descending (highest item level first).
    void click_header(std::size_t column);
    std::optional<std::size_t> sort_column() const { return sort_column_; }
    bool reverse() const { return reverse_; }
    // Row indices in display order: ordinary rows (sorted when a sort column exists), then the
    // total rows in their given order.
    const std::vector<std::size_t>& order() const { return order_; }
    // The fill of the n-th displayed row.
    std::string_view row_fill(std::size_t display_index) const;

    // ---- Viewport (canvas coordinates; the header band stays on top while rows scroll) ----
    void set_viewport(int width, int height);
    int viewport_width() const { return view_w_; }
    int viewport_height() const { return view_h_; }
    // The width of a row: the content's or the viewport's, whichever is larger.
    int row_width() const;
    void scroll_to(int x, int y);
    void scroll_by(int dx, int dy) { scroll_to(scroll_x_ + dx, scroll_y_ + dy); }
    int scroll_x() const { return scroll_x_; }
    int scroll_y() const { return scroll_y_; }
    int max_scroll_x() const;
    int max_scroll_y() const;
    ScrollBars scroll_bars() const;
    // The displayed rows that intersect the visible row area: [first, last).
    std::pair<std::size_t, std::size_t> visible_rows() const;
    // The columns that intersect the visible width: [first, last).
    std::pair<std::size_t, std::size_t> visible_columns() const;
    // Canvas y of the n-th displayed row's top.
    int row_top(std::size_t display_index) const;

    // ---- Hit testing (canvas coordinates) ----
    // The tip target under a point: a cut header, a cell with a tip or a cut text.
    std::optional<TipTarget> tip_at(int x, int y) const;
    // The column whose header is under a point, if the point lies in the header band.
    std::optional<std::size_t> header_at(int x, int y) const;

  private:
    void sort_rows();
    std::optional<std::size_t> column_at_content_x(int x) const;
    bool bars(bool& horizontal, bool& vertical) const;

    std::vector<TableColumn> columns_;
    std::vector<TableRow> rows_;
    std::vector<std::vector<CellView>> views_;
    std::vector<std::string> headers_;
    std::vector<bool> header_cut_;
    std::vector<int> widths_, lefts_;
    int content_width_ = 0, content_height_ = TABLE_HEADER_HEIGHT + TABLE_ROW_HEIGHT;
    std::optional<std::size_t> sort_column_;
    bool reverse_ = false;
    std::vector<std::size_t> order_;
    int view_w_ = 0, view_h_ = 0, scroll_x_ = 0, scroll_y_ = 0;
};

// Compares two sort values: numbers before texts, numbers by value (NaN after every other
// number), texts by their bytes. A strict weak order.
bool sort_value_less(const SortValue& a, const SortValue& b);

}  // namespace varnel::overview
