#include "overview/table_model.h"

#include <algorithm>
#include <cmath>

namespace varnel::overview {

namespace {

// The byte length of the UTF-8 character starting with `lead` (1 for a stray byte).
std::size_t char_length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The offsets where whole characters start, plus the end.
std::vector<std::size_t> char_bounds(std::string_view text) {
    std::vector<std::size_t> bounds;
    for (std::size_t i = 0; i < text.size();) {
        bounds.push_back(i);
        std::size_t n = char_length(static_cast<unsigned char>(text[i]));
        // A cut or malformed sequence counts byte by byte.
        for (std::size_t k = 1; k < n; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                n = 1;
                break;
            }
        i += n;
    }
    bounds.push_back(text.size());
    return bounds;
}

bool has_value(const SortValue& v) { return !std::holds_alternative<std::monostate>(v); }

}  // namespace

std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string fit_text(std::string_view text, int available, bool bold, const TextMeasure& measure) {
    if (measure.width(text, bold) <= available) return std::string(text);
    if (measure.width(ELLIPSIS, bold) > available) return {};
    // The longest prefix that fits with the ellipsis; widths grow with the prefix, so a binary
    // search over the character boundaries finds it.
    const std::vector<std::size_t> bounds = char_bounds(text);
    std::size_t lo = 0, hi = bounds.size() - 1;  // prefix of bounds[lo] fits; bounds[hi] not
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        std::string candidate(text.substr(0, bounds[mid]));
        candidate += ELLIPSIS;
        if (measure.width(candidate, bold) <= available)
            lo = mid;
        else
            hi = mid;
    }
    std::string out(text.substr(0, bounds[lo]));
    out += ELLIPSIS;
    return out;
}

bool sort_value_less(const SortValue& a, const SortValue& b) {
    const auto* an = std::get_if<double>(&a);
    const auto* bn = std::get_if<double>(&b);
    if (an && bn) {
        if (std::isnan(*an)) return false;
        if (std::isnan(*bn)) return true;
        return *an < *bn;
    }
    if (an || bn) return an != nullptr;  // a number before a text or nothing
    const auto* as = std::get_if<std::string>(&a);
    const auto* bs = std::get_if<std::string>(&b);
    if (as && bs) return *as < *bs;
    return as != nullptr && !bs;  // anything before nothing
}

void TableModel::set_data(std::vector<TableColumn> columns, std::vector<TableRow> rows,
                          const TextMeasure& measure) {
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    const std::size_t n = columns_.size();
    for (TableRow& row : rows_) row.cells.resize(n);

    widths_.assign(n, 0);
    for (std::size_t c = 0; c < n; ++c) {
        int width = measure.width(columns_[c].name, false) + 20;
        for (const TableRow& row : rows_) {
            const Cell& cell = row.cells[c];
            int widest = 0;
            for (std::string_view line : text_lines(cell.text))
                widest = std::max(widest, measure.width(line, row.total));
            width = std::max(width, widest + (cell.icon ? 48 : 20));
            if (!cell.parts.empty()) {
                int sum = 0;
                for (const CellPart& part : cell.parts)
                    sum += measure.width(part.text, row.total) + (part.icon ? 26 : 0) + 8;
                width = std::max(width, sum + 12);
            }
        }
        width = std::max(width, TABLE_MIN_COLUMN_WIDTH);
        if (columns_[c].max_width) width = std::min(width, *columns_[c].max_width);
        widths_[c] = width;
    }
    lefts_.assign(n + 1, 0);
    for (std::size_t c = 0; c < n; ++c) lefts_[c + 1] = lefts_[c] + widths_[c];
    content_width_ = lefts_[n];
    content_height_ = TABLE_HEADER_HEIGHT +
                      TABLE_ROW_HEIGHT * static_cast<int>(std::max<std::size_t>(1, rows_.size()));

    headers_.assign(n, {});
    header_cut_.assign(n, false);
    for (std::size_t c = 0; c < n; ++c) {
        headers_[c] = columns_[c].max_width
                          ? fit_text(columns_[c].name, widths_[c] - 20, false, measure)
                          : columns_[c].name;
        header_cut_[c] = headers_[c] != columns_[c].name;
    }

    views_.assign(rows_.size(), {});
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const TableRow& row = rows_[r];
        views_[r].resize(n);
        for (std::size_t c = 0; c < n; ++c) {
            const Cell& cell = row.cells[c];
            CellView& view = views_[r][c];
            view.text_offset = cell.icon ? 38 : 10;
            if (!cell.parts.empty()) {
                int x = 10;
                for (const CellPart& part : cell.parts) {
                    if (part.icon) {
                        view.part_icon_x.push_back(x + 11);
                        x += 26;
                    } else {
                        view.part_icon_x.push_back(-1);
                    }
                    view.part_x.push_back(x);
                    x += measure.width(part.text, row.total) + 8;
                }
                continue;
            }
            for (std::string_view line : text_lines(cell.text)) {
                if (columns_[c].max_width) {
                    std::string shown =
                        fit_text(line, widths_[c] - view.text_offset - 10, row.total, measure);
                    if (shown.size() != line.size() || shown != line) view.shortened = true;
                    view.lines.push_back(std::move(shown));
                } else {
                    view.lines.emplace_back(line);
                }
            }
        }
    }
    sort_rows();  // a sort column beyond the current columns is ignored, but remembered
    scroll_to(scroll_x_, scroll_y_);
}

const CellView& TableModel::cell_view(std::size_t row, std::size_t column) const {
    return views_[row][column];
}

const Cell& TableModel::cell(std::size_t row, std::size_t column) const {
    return rows_[row].cells[column];
}

void TableModel::click_header(std::size_t column) {
    if (column >= columns_.size()) return;
    if (sort_column_ == column) {
        reverse_ = !reverse_;
    } else {
        sort_column_ = column;
        reverse_ = column == 0;
    }
    sort_rows();
}

void TableModel::sort_rows() {
    order_.clear();
    std::vector<std::size_t> totals;
    for (std::size_t r = 0; r < rows_.size(); ++r) (rows_[r].total ? totals : order_).push_back(r);
    if (sort_column_ && *sort_column_ < columns_.size()) {
        const std::size_t c = *sort_column_;
        const bool reverse = reverse_;
        // Rows without a sort value stay last in both directions; equal keys keep their order.
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            const SortValue& va = rows_[a].cells[c].sort;
            const SortValue& vb = rows_[b].cells[c].sort;
            const bool ha = has_value(va), hb = has_value(vb);
            if (ha != hb) return ha;
            if (!ha) return false;
            return reverse ? sort_value_less(vb, va) : sort_value_less(va, vb);
        });
    }
    order_.insert(order_.end(), totals.begin(), totals.end());
}

std::string_view TableModel::row_fill(std::size_t display_index) const {
    if (display_index < order_.size() && rows_[order_[display_index]].total) return TABLE_ROW_TOTAL;
    return display_index % 2 == 0 ? TABLE_ROW_EVEN : TABLE_ROW_ODD;
}

// ---- Viewport ----

void TableModel::set_viewport(int width, int height) {
    view_w_ = std::max(0, width);
    view_h_ = std::max(0, height);
    scroll_to(scroll_x_, scroll_y_);
}

bool TableModel::bars(bool& horizontal, bool& vertical) const {
    horizontal = vertical = false;
    // A bar takes room from the other direction, so decide twice.
    for (int pass = 0; pass < 2; ++pass) {
        horizontal = content_width_ > view_w_ - (vertical ? TABLE_SCROLL_BAR : 0);
        vertical = content_height_ > view_h_ - (horizontal ? TABLE_SCROLL_BAR : 0);
    }
    return horizontal || vertical;
}

int TableModel::row_width() const { return std::max(content_width_, view_w_); }

int TableModel::max_scroll_x() const {
    bool h = false, v = false;
    bars(h, v);
    return std::max(0, content_width_ - (view_w_ - (v ? TABLE_SCROLL_BAR : 0)));
}

int TableModel::max_scroll_y() const {
    bool h = false, v = false;
    bars(h, v);
    return std::max(0, content_height_ - (view_h_ - (h ? TABLE_SCROLL_BAR : 0)));
}

void TableModel::scroll_to(int x, int y) {
    scroll_x_ = std::clamp(x, 0, max_scroll_x());
    scroll_y_ = std::clamp(y, 0, max_scroll_y());
}

ScrollBars TableModel::scroll_bars() const {
    ScrollBars out;
    bars(out.horizontal, out.vertical);
    const int bar = TABLE_SCROLL_BAR;
    const int inner_w = view_w_ - (out.vertical ? bar : 0);
    const int inner_h = view_h_ - (out.horizontal ? bar : 0);
    auto thumb = [](int track, int visible, int total, int offset, int max_offset) {
        const int length =
            total > 0 ? std::clamp(track * visible / total, std::min(track, 20), track) : track;
        const int at = max_offset > 0 ? (track - length) * offset / max_offset : 0;
        return std::pair{at, length};
    };
    if (out.horizontal) {
        out.h_track = {0, inner_h, inner_w, inner_h + bar};
        auto [at, len] = thumb(inner_w, inner_w, content_width_, scroll_x_, max_scroll_x());
        out.h_thumb = {at, inner_h, at + len, inner_h + bar};
    }
    if (out.vertical) {
        // The vertical bar runs beside the rows, below the header band.
        const int top = TABLE_HEADER_HEIGHT;
        const int track = std::max(0, inner_h - top);
        out.v_track = {inner_w, top, inner_w + bar, top + track};
        auto [at, len] = thumb(track, track, content_height_ - top, scroll_y_, max_scroll_y());
        out.v_thumb = {inner_w, top + at, inner_w + bar, top + at + len};
    }
    return out;
}

int TableModel::row_top(std::size_t display_index) const {
    return TABLE_HEADER_HEIGHT + static_cast<int>(display_index) * TABLE_ROW_HEIGHT - scroll_y_;
}

std::pair<std::size_t, std::size_t> TableModel::visible_rows() const {
    const std::size_t count = order_.size();
    if (count == 0) return {0, 0};
    const int bottom = view_h_ > 0 ? view_h_ : content_height_;
    const int first = std::max(0, scroll_y_ / TABLE_ROW_HEIGHT);
    const int last =
        (scroll_y_ + std::max(0, bottom - TABLE_HEADER_HEIGHT) + TABLE_ROW_HEIGHT - 1) /
        TABLE_ROW_HEIGHT;
    return {std::min<std::size_t>(static_cast<std::size_t>(first), count),
            std::min<std::size_t>(static_cast<std::size_t>(std::max(first, last)), count)};
}

std::pair<std::size_t, std::size_t> TableModel::visible_columns() const {
    const std::size_t n = columns_.size();
    const int right = scroll_x_ + (view_w_ > 0 ? view_w_ : content_width_);
    std::size_t first = 0;
    while (first < n && lefts_[first + 1] <= scroll_x_) ++first;
    std::size_t last = first;
    while (last < n && lefts_[last] < right) ++last;
    return {first, last};
}

std::optional<std::size_t> TableModel::column_at_content_x(int x) const {
    if (x < 0 || x >= content_width_) return std::nullopt;
    auto it = std::upper_bound(lefts_.begin(), lefts_.end(), x);
    return static_cast<std::size_t>(it - lefts_.begin() - 1);
}

std::optional<std::size_t> TableModel::header_at(int x, int y) const {
    if (y < 0 || y > TABLE_HEADER_HEIGHT) return std::nullopt;
    if (view_w_ > 0 && x >= view_w_) return std::nullopt;
    return column_at_content_x(x + scroll_x_);
}

std::optional<TipTarget> TableModel::tip_at(int x, int y) const {
    if (x < 0 || y < 0 || (view_w_ > 0 && x >= view_w_) || (view_h_ > 0 && y >= view_h_))
        return std::nullopt;
    const ScrollBars b = scroll_bars();
    if (b.h_track.contains(x, y) || b.v_track.contains(x, y)) return std::nullopt;
    const auto column = column_at_content_x(x + scroll_x_);
    if (!column) return std::nullopt;
    const std::size_t c = *column;
    const int left = lefts_[c] - scroll_x_, right = lefts_[c + 1] - scroll_x_;
    if (y < TABLE_HEADER_HEIGHT) {
        if (!header_cut_[c]) return std::nullopt;
        return TipTarget{{left, 0, right, TABLE_HEADER_HEIGHT}, columns_[c].name};
    }
    const int content_y = y + scroll_y_ - TABLE_HEADER_HEIGHT;
    const auto n = static_cast<std::size_t>(content_y / TABLE_ROW_HEIGHT);
    if (n >= order_.size()) return std::nullopt;
    const std::size_t r = order_[n];
    const Cell& cell = rows_[r].cells[c];
    const int top = row_top(n);
    const Rect rect{left, top, right, top + TABLE_ROW_HEIGHT};
    if (cell.tip) return TipTarget{rect, *cell.tip};
    if (views_[r][c].shortened) return TipTarget{rect, cell.text};
    return std::nullopt;
}

}  // namespace varnel::overview
