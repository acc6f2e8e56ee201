#pragma once
// Text widgets: `Label` (drawn anti-aliased, optional wrapping) and `TableLabel` (a cheap cell
// for tables that follows the scaling factor). Interface thread only.

#include <wx/window.h>

#include <string>

#include "ui/toolkit/options.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

struct LabelStyle {
    double size = 13;  // pixel height at scaling 1
    bool bold = false;
    std::string foreground = std::string(FG);
    std::string background;  // empty: the parent's background
    int wrap = 0;            // wrap width in pixels at scaling 1; 0 keeps one line per line feed
    int align = wxALIGN_LEFT;
    int padx = 0;  // inner margins at scaling 1 (a badge in its own background)
    int pady = 0;
};

class Label : public wxWindow, public Configurable {
  public:
    Label(wxWindow* parent, const wxString& text, LabelStyle style = {});

    // Applies only values that differ from the shown ones; `foreground` goes through `color`.
    void configure(Options options);
    Options current_options() const override;

    const wxString& text() const { return text_; }
    void set_wrap(int wrap);
    // Wrap width in device pixels (0 for none).
    void set_wrap_pixels(int pixels);

  protected:
    wxSize DoGetBestClientSize() const override;

  private:
    void on_paint(wxPaintEvent&);
    void text_changed();

    wxString text_;
    LabelStyle style_;
    wxColour foreground_;
    int wrap_px_ = 0;
};

struct TableLabelStyle {
    double size = 13;
    bool bold = false;
    std::string foreground = std::string(FG);
    std::string fill = std::string(PANEL);
    int height = 28;  // row height at scaling 1
    int padding = 0;  // horizontal padding at scaling 1
};

// A plain table cell: painted with the window's own DC (no graphics context, no buffer),
// anchored west and centred vertically. Its minimum height is the scaled row height, so a grid
// row that holds it is at least that high.
class TableLabel : public wxWindow, public Configurable, private ScalingListener {
  public:
    TableLabel(wxWindow* parent, const wxString& text = {}, TableLabelStyle style = {});

    void configure(Options options);
    Options current_options() const override;

    const wxString& text() const { return text_; }
    int font_pixel_height() const { return font_px_; }
    int padding_pixels() const { return padding_px_; }
    int row_pixels() const { return row_px_; }

  protected:
    wxSize DoGetBestClientSize() const override;

  private:
    void scaling_changed(double factor) override;
    void apply_scaling(double factor);
    void on_paint(wxPaintEvent&);

    wxString text_;
    TableLabelStyle style_;
    wxColour foreground_;
    wxColour fill_;
    int font_px_ = 0;
    int padding_px_ = 0;
    int row_px_ = 0;
};

}  // namespace varnel::ui
