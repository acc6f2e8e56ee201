#include "ui/overview/overview_table.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

#include "ui/toolkit/hover_tip.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

namespace ov = overview;

namespace {

constexpr int SHOW_DELAY_MS = 150;
constexpr int WATCH_MS = 50;
constexpr std::string_view TIP_FILL = "#243b49";

wxRect rect_of(const ov::Rect& r) { return {r.left, r.top, r.width(), r.height()}; }

}  // namespace

// ---- CanvasMeasure ----

CanvasMeasure::CanvasMeasure() : text_(point_font(9)), bold_(point_font(9, true)) {}

int CanvasMeasure::width(std::string_view text, bool bold) const {
    if (text.empty()) return 0;
    auto& cache = cache_[bold ? 1 : 0];
    const std::string key(text);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    wxMemoryDC dc;
    dc.SetFont(font(bold));
    const int w = dc.GetTextExtent(u8(text)).x;
    cache.emplace(key, w);
    return w;
}

// ---- OverviewTable ----

OverviewTable::OverviewTable(wxWindow* parent, const wxString& title, IconGetter icon)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
    // The frame's 1-pixel border is its own background showing around the inner panel.
    SetBackgroundColour(colour(BORDER));
    auto* inner = new wxPanel(this);
    inner->SetBackgroundColour(colour(PANEL));
    LabelStyle style;
    style.size = 12;
    style.bold = true;
    style.background = std::string(PANEL);
    title_ = new Label(inner, title, style);
    canvas_ = new TableCanvas(inner, std::move(icon));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(title_, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    column->AddSpacer(8);
    column->Add(canvas_, 1, wxEXPAND);
    inner->SetSizer(column);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 1, wxEXPAND | wxALL, 1);
    SetSizer(outer);
}

OverviewTable::~OverviewTable() { hide_tip(); }

void OverviewTable::set_data(std::vector<ov::TableColumn> columns, std::vector<ov::TableRow> rows) {
    canvas_->set_data(std::move(columns), std::move(rows));
}

void OverviewTable::limit_canvas(std::optional<wxSize> limit) { canvas_->limit(limit); }

wxSize OverviewTable::content_size() const {
    return {canvas_->model().content_width(), canvas_->model().content_height()};
}

void OverviewTable::hide_tip() { canvas_->hide_tip(); }

const ov::TableModel& OverviewTable::model() const { return canvas_->model(); }

HoverTip* OverviewTable::tip() const { return canvas_->tip(); }

// ---- TableCanvas ----

TableCanvas::TableCanvas(wxWindow* parent, OverviewTable::IconGetter icon)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      icon_(std::move(icon)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(colour(PANEL));
    Bind(wxEVT_PAINT, &TableCanvas::on_paint, this);
    Bind(wxEVT_SIZE, &TableCanvas::on_size, this);
    Bind(wxEVT_LEFT_DOWN, &TableCanvas::on_left_down, this);
    // A quick second click arrives as a double click: it sorts again all the same.
    Bind(wxEVT_LEFT_DCLICK, &TableCanvas::on_left_down, this);
    Bind(wxEVT_LEFT_UP, &TableCanvas::on_left_up, this);
    Bind(wxEVT_MOTION, &TableCanvas::on_motion, this);
    Bind(wxEVT_LEAVE_WINDOW, &TableCanvas::on_leave, this);
    Bind(wxEVT_MOUSEWHEEL, &TableCanvas::on_wheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { drag_ = Drag::none; });
    show_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { show_tip(); });
    watch_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { sync_hover_tip(); });
    model_.set_data({}, {}, measure_);
}

TableCanvas::~TableCanvas() { hide_tip(); }

void TableCanvas::set_data(std::vector<ov::TableColumn> columns, std::vector<ov::TableRow> rows) {
    model_.set_data(std::move(columns), std::move(rows), measure_);
    InvalidateBestSize();
    const wxSize size = GetClientSize();
    model_.set_viewport(size.x, size.y);
    Refresh();
    // The content under the pointer may have changed.
    sync_hover_tip();
}

void TableCanvas::limit(std::optional<wxSize> limit) {
    if (limit == limit_) return;
    limit_ = limit;
    InvalidateBestSize();
}

wxSize TableCanvas::DoGetBestClientSize() const {
    wxSize size(model_.content_width(), model_.content_height());
    if (limit_) {
        // A capped direction leaves room for the other direction's bar.
        const bool wide = size.x > limit_->x, tall = size.y > limit_->y;
        if (wide) size.y += ov::TABLE_SCROLL_BAR;
        if (tall) size.x += ov::TABLE_SCROLL_BAR;
        size.x = std::min(size.x, limit_->x);
        size.y = std::min(size.y, limit_->y);
    }
    return size;
}

wxRect TableCanvas::header_rect(std::size_t column) const {
    return {model_.column_left(column) - model_.scroll_x(), 0, model_.widths()[column],
            ov::TABLE_HEADER_HEIGHT};
}

void TableCanvas::on_size(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    model_.set_viewport(size.x, size.y);
    Refresh();
    event.Skip();
}

void TableCanvas::draw_cell(wxDC& dc, std::size_t row, std::size_t column, const wxRect& rect,
                            bool bold) {
    const ov::Cell& cell = model_.cell(row, column);
    const ov::CellView& view = model_.cell_view(row, column);
    const wxColour text_colour = colour(cell.color ? *cell.color : std::string(FG));
    if (cell.badge) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour(*cell.badge)));
        dc.DrawRectangle(rect.x + 6, rect.y + 4, rect.width - 12, rect.height - 8);
    }
    dc.SetFont(measure_.font(bold));
    if (cell.icon && cell.parts.empty()) {
        if (const wxBitmap* bitmap = icon_(*cell.icon))
            dc.DrawBitmap(*bitmap, rect.x + 20 - bitmap->GetWidth() / 2,
                          rect.y + (rect.height - bitmap->GetHeight()) / 2, true);
    }
    if (!cell.parts.empty()) {
        for (std::size_t p = 0; p < cell.parts.size(); ++p) {
            const ov::CellPart& part = cell.parts[p];
            if (part.icon && view.part_icon_x[p] >= 0)
                if (const wxBitmap* bitmap = icon_(*part.icon))
                    dc.DrawBitmap(*bitmap, rect.x + view.part_icon_x[p] - bitmap->GetWidth() / 2,
                                  rect.y + (rect.height - bitmap->GetHeight()) / 2, true);
            const std::string& c = part.color   ? *part.color
                                   : cell.color ? *cell.color
                                                : std::string(FG);
            dc.SetTextForeground(colour(c));
            const wxString text = u8(part.text);
            const int h = dc.GetTextExtent(text).y;
            dc.DrawText(text, rect.x + view.part_x[p], rect.y + (rect.height - h) / 2);
        }
        return;
    }
    dc.SetTextForeground(text_colour);
    const int line_h = dc.GetCharHeight();
    const int block = line_h * static_cast<int>(view.lines.size());
    int y = rect.y + (rect.height - block) / 2;
    for (const std::string& line : view.lines) {
        dc.DrawText(u8(line), rect.x + view.text_offset, y);
        y += line_h;
    }
}

void TableCanvas::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    draw(dc, GetClientSize());
}

void TableCanvas::draw(wxDC& dc, const wxSize& size) {
    dc.SetBackground(wxBrush(colour(PANEL)));
    dc.Clear();
    const wxColour border = colour(BORDER);
    const int sx = model_.scroll_x();
    const int row_width = model_.row_width();
    const auto [first_col, last_col] = model_.visible_columns();
    const ov::ScrollBars bars = model_.scroll_bars();
    const int rows_bottom = bars.horizontal ? bars.h_track.top : size.y;
    const int rows_right = bars.vertical ? bars.v_track.left : size.x;

    // Rows first, clipped below the header band; the header is drawn over them.
    {
        wxDCClipper clip(dc, wxRect(0, ov::TABLE_HEADER_HEIGHT, rows_right,
                                    std::max(0, rows_bottom - ov::TABLE_HEADER_HEIGHT)));
        const auto [first, last] = model_.visible_rows();
        for (std::size_t n = first; n < last; ++n) {
            const std::size_t r = model_.order()[n];
            const int top = model_.row_top(n);
            dc.SetPen(wxPen(border));
            dc.SetBrush(wxBrush(colour(model_.row_fill(n))));
            dc.DrawRectangle(-sx, top, row_width, ov::TABLE_ROW_HEIGHT);
            const bool bold = model_.rows()[r].total;
            for (std::size_t c = first_col; c < last_col; ++c) {
                const wxRect cell(model_.column_left(c) - sx, top, model_.widths()[c],
                                  ov::TABLE_ROW_HEIGHT);
                draw_cell(dc, r, c, cell, bold);
            }
        }
        if (model_.order().empty()) {
            dc.SetFont(measure_.font(false));
            dc.SetTextForeground(colour(MUTED));
            const wxString empty = u8(ov::TABLE_EMPTY_TEXT);
            const int h = dc.GetTextExtent(empty).y;
            dc.DrawText(empty, 10 - sx, ov::TABLE_HEADER_HEIGHT + (ov::TABLE_ROW_HEIGHT - h) / 2);
        }
    }
    {
        wxDCClipper clip(dc, wxRect(0, 0, rows_right, ov::TABLE_HEADER_HEIGHT));
        dc.SetFont(measure_.font(false));
        for (std::size_t c = first_col; c < last_col; ++c) {
            const wxRect cell = header_rect(c);
            dc.SetPen(wxPen(border));
            dc.SetBrush(wxBrush(colour(ov::TABLE_HEADER_FILL)));
            dc.DrawRectangle(cell);
            dc.SetTextForeground(colour(MUTED));
            const wxString text = u8(model_.header_text(c));
            const int h = dc.GetTextExtent(text).y;
            dc.DrawText(text, cell.x + 10, (ov::TABLE_HEADER_HEIGHT - h) / 2);
        }
    }
    // The scroll bars: a track in the panel colour with a thumb in the border colour.
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (const auto& [shown, track, thumb] :
         {std::tuple{bars.horizontal, bars.h_track, bars.h_thumb},
          std::tuple{bars.vertical, bars.v_track, bars.v_thumb}}) {
        if (!shown) continue;
        dc.SetBrush(wxBrush(colour(PANEL)));
        dc.DrawRectangle(rect_of(track));
        dc.SetBrush(wxBrush(colour(drag_ == Drag::none ? BORDER : SELECTED)));
        dc.DrawRoundedRectangle(rect_of(thumb).Deflate(1, 1), 3);
    }
}

void TableCanvas::on_left_down(wxMouseEvent& event) {
    hide_tip();
    const wxPoint at = event.GetPosition();
    const ov::ScrollBars bars = model_.scroll_bars();
    if (bars.horizontal && bars.h_track.contains(at.x, at.y)) {
        if (!bars.h_thumb.contains(at.x, at.y))
            model_.scroll_by((at.x < bars.h_thumb.left ? -1 : 1) * model_.viewport_width() / 2, 0);
        drag_ = Drag::horizontal;
        drag_grab_ = at.x - model_.scroll_bars().h_thumb.left;
    } else if (bars.vertical && bars.v_track.contains(at.x, at.y)) {
        if (!bars.v_thumb.contains(at.x, at.y))
            model_.scroll_by(0, (at.y < bars.v_thumb.top ? -1 : 1) * model_.viewport_height() / 2);
        drag_ = Drag::vertical;
        drag_grab_ = at.y - model_.scroll_bars().v_thumb.top;
    } else {
        if (auto column = model_.header_at(at.x, at.y)) model_.click_header(*column);
        Refresh();
        return;
    }
    if (!HasCapture()) CaptureMouse();
    Refresh();
}

void TableCanvas::on_left_up(wxMouseEvent&) {
    if (drag_ == Drag::none) return;
    drag_ = Drag::none;
    if (HasCapture()) ReleaseMouse();
    Refresh();
}

void TableCanvas::on_motion(wxMouseEvent& event) {
    if (drag_ != Drag::none) {
        // The thumb follows the pointer; its offset in the track maps onto the scroll range.
        const ov::ScrollBars bars = model_.scroll_bars();
        if (drag_ == Drag::horizontal) {
            const int room = bars.h_track.width() - bars.h_thumb.width();
            const int at = event.GetPosition().x - drag_grab_ - bars.h_track.left;
            if (room > 0) model_.scroll_to(at * model_.max_scroll_x() / room, model_.scroll_y());
        } else {
            const int room = bars.v_track.height() - bars.v_thumb.height();
            const int at = event.GetPosition().y - drag_grab_ - bars.v_track.top;
            if (room > 0) model_.scroll_to(model_.scroll_x(), at * model_.max_scroll_y() / room);
        }
        Refresh();
        return;
    }
    make_current(pointer_target());
    move_tip();
}

void TableCanvas::on_leave(wxMouseEvent&) {
    if (drag_ == Drag::none) hide_tip();
}

void TableCanvas::on_wheel(wxMouseEvent& event) {
    const int steps = event.GetWheelRotation() / std::max(1, event.GetWheelDelta());
    const bool sideways = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown() ||
                          model_.max_scroll_y() == 0;
    const int before_x = model_.scroll_x(), before_y = model_.scroll_y();
    if (sideways)
        model_.scroll_by(-steps * 3 * ov::TABLE_ROW_HEIGHT, 0);
    else
        model_.scroll_by(0, -steps * 3 * ov::TABLE_ROW_HEIGHT);
    if (model_.scroll_x() == before_x && model_.scroll_y() == before_y) {
        event.Skip();  // nothing to scroll here: let the window have it
        return;
    }
    hide_tip();
    Refresh();
}

// ---- Hover tip ----

std::optional<ov::TipTarget> TableCanvas::pointer_target() const {
    if (!IsShownOnScreen()) return std::nullopt;
    const wxPoint screen = wxGetMousePosition();
    if (wxFindWindowAtPoint(screen) != this) return std::nullopt;
    const wxPoint at = ScreenToClient(screen);
    return model_.tip_at(at.x, at.y);
}

void TableCanvas::make_current(std::optional<ov::TipTarget> target) {
    if (target == target_) return;
    hide_tip();
    if (!target) return;
    target_ = std::move(target);
    show_timer_.StartOnce(SHOW_DELAY_MS);
    watch_timer_.StartOnce(WATCH_MS);
}

void TableCanvas::sync_hover_tip() {
    watch_timer_.Stop();
    make_current(pointer_target());
    if (!target_) return;
    move_tip();
    watch_timer_.StartOnce(WATCH_MS);
}

void TableCanvas::show_tip() {
    if (!target_ || pointer_target() != target_) {
        hide_tip();
        return;
    }
    if (!tip_)
        tip_ = new HoverTip(wxGetTopLevelParent(this), u8(target_->text));
    else
        tip_->set_text(u8(target_->text));
    tip_->show_at(wxGetMousePosition());
}

void TableCanvas::move_tip() {
    if (tip_ && tip_->IsShown()) tip_->move_to(wxGetMousePosition());
}

void TableCanvas::hide_tip() {
    show_timer_.Stop();
    watch_timer_.Stop();
    if (tip_) {
        tip_->Destroy();
        tip_ = nullptr;
    }
    target_.reset();
}

}  // namespace varnel::ui
