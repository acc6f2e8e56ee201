#pragma once
// `OverviewTable`: one drawn table of the character overview (raids or currencies). A frame in
// the panel colour with its title above a canvas that paints what `overview::TableModel` lays
// out: the header band, the rows, icons, and the scroll bars once the window caps its size. A
// header click sorts; a tip follows the pointer after it rests 150 ms on a cut text or a cell
// with a tip. Interface thread only.

#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "overview/table_model.h"

class wxBitmap;

namespace varnel::ui {

class HoverTip;
class Label;

// Text widths in the table's fonts, remembered per text (the same names and numbers come back
// on every rendering).
class CanvasMeasure final : public overview::TextMeasure {
  public:
    CanvasMeasure();
    int width(std::string_view text, bool bold) const override;
    const wxFont& font(bool bold) const { return bold ? bold_ : text_; }

  private:
    wxFont text_, bold_;
    mutable std::unordered_map<std::string, int> cache_[2];
};

class TableCanvas;

class OverviewTable : public wxPanel {
  public:
    // `icon(key)` gives a 22 by 22 bitmap or null while none is loaded.
    using IconGetter = std::function<const wxBitmap*(const overview::IconKey&)>;
    OverviewTable(wxWindow* parent, const wxString& title, IconGetter icon);
    ~OverviewTable() override;

    // Measures, resizes and redraws; the sort column stays.
    void set_data(std::vector<overview::TableColumn> columns, std::vector<overview::TableRow> rows);
    // The largest canvas the window allows (device pixels); beyond it the canvas scrolls.
    // Unset: the canvas asks for its whole content.
    void limit_canvas(std::optional<wxSize> limit);
    wxSize content_size() const;
    void hide_tip();

    const overview::TableModel& model() const;
    TableCanvas* canvas() const { return canvas_; }
    // The tip shown now, or null.
    HoverTip* tip() const;
    Label* title() const { return title_; }

  private:
    Label* title_;
    TableCanvas* canvas_;
};

class TableCanvas : public wxWindow {
  public:
    TableCanvas(wxWindow* parent, OverviewTable::IconGetter icon);
    ~TableCanvas() override;

    void set_data(std::vector<overview::TableColumn> columns, std::vector<overview::TableRow> rows);
    void limit(std::optional<wxSize> limit);
    const overview::TableModel& model() const { return model_; }
    void hide_tip();
    HoverTip* tip() const { return tip_; }
    // The header cell of a column in canvas coordinates (for tests and the gallery).
    wxRect header_rect(std::size_t column) const;
    // Runs the pointer checks now, as the watch timer does.
    void sync_hover_tip();
    // Paints the visible part for a canvas of `size` (what a repaint does).
    void draw(wxDC& dc, const wxSize& size);

  protected:
    wxSize DoGetBestClientSize() const override;

  private:
    void on_paint(wxPaintEvent&);
    void on_size(wxSizeEvent&);
    void on_left_down(wxMouseEvent&);
    void on_left_up(wxMouseEvent&);
    void on_motion(wxMouseEvent&);
    void on_leave(wxMouseEvent&);
    void on_wheel(wxMouseEvent&);
    void draw_cell(wxDC& dc, std::size_t row, std::size_t column, const wxRect& rect, bool bold);

    std::optional<overview::TipTarget> pointer_target() const;
    void make_current(std::optional<overview::TipTarget> target);
    void show_tip();
    void move_tip();

    OverviewTable::IconGetter icon_;
    CanvasMeasure measure_;
    overview::TableModel model_;
    std::optional<wxSize> limit_;

    // Dragging a scroll bar thumb: which bar, and the grab offset along it.
    enum class Drag { none, horizontal, vertical } drag_ = Drag::none;
    int drag_grab_ = 0;

    HoverTip* tip_ = nullptr;
    std::optional<overview::TipTarget> target_;
    wxTimer show_timer_, watch_timer_;
};

}  // namespace varnel::ui
