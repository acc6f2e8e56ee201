#include "ui/toolkit/label.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

#include <memory>

#include "ui/toolkit/draw.h"

namespace varnel::ui {
namespace {

// After a text change the widget's natural size may differ; let the enclosing layout follow.
// (Sizers ask for the best size wherever the caller set no minimum size of its own.)
void relayout(wxWindow* window) {
    window->InvalidateBestSize();
    if (wxWindow* parent = window->GetParent(); parent && parent->GetSizer()) parent->Layout();
}

}  // namespace

Label::Label(wxWindow* parent, const wxString& text, LabelStyle style)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      text_(text),
      style_(std::move(style)),
      foreground_(colour(style_.foreground)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(font(style_.size, style_.bold));
    if (!style_.background.empty()) SetBackgroundColour(colour(style_.background));
    wrap_px_ = style_.wrap > 0 ? scaled(style_.wrap) : 0;
    Bind(wxEVT_PAINT, &Label::on_paint, this);
    SetSize(GetBestSize());
}

Options Label::current_options() const {
    Options now;
    now.text = text_;
    now.foreground = hex(foreground_);
    now.state = IsThisEnabled() ? State::normal : State::disabled;
    return now;
}

void Label::configure(Options options) {
    if (options.foreground) options.foreground = color(*options.foreground);
    const Options change = changed_options(*this, std::move(options));
    if (change.empty()) return;
    if (change.foreground) foreground_ = colour(*change.foreground);
    if (change.state) Enable(*change.state == State::normal);
    if (change.text) {
        text_ = *change.text;
        text_changed();
    }
    Refresh();
}

void Label::set_wrap(int wrap) {
    style_.wrap = wrap;
    set_wrap_pixels(wrap > 0 ? scaled(wrap) : 0);
}

void Label::set_wrap_pixels(int pixels) {
    if (pixels == wrap_px_) return;
    wrap_px_ = std::max(0, pixels);
    text_changed();
    Refresh();
}

void Label::text_changed() { relayout(this); }

wxSize Label::DoGetBestClientSize() const {
    const wxFont f = GetFont();
    const auto lines = wrap_lines(f, text_, wrap_px_);
    int width = 0;
    for (const auto& line : lines) width = std::max(width, text_extent(f, line).x);
    return {std::max(width, 1) + 2 * scaled(style_.padx),
            static_cast<int>(lines.size()) * line_height(f) + 2 * scaled(style_.pady)};
}

void Label::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(style_.background.empty() ? backdrop(this) : GetBackgroundColour()));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const wxFont f = GetFont();
    gc->SetFont(f, IsThisEnabled() ? foreground_ : colour(MUTED));
    const int padx = scaled(style_.padx);
    const int inner = size.x - 2 * padx;
    const int wrap = wrap_px_ > 0 ? std::min(wrap_px_, inner) : 0;
    const auto lines = wrap_lines(f, text_, wrap);
    const int lh = line_height(f);
    int y = std::max(0, (size.y - lh * static_cast<int>(lines.size())) / 2);
    for (const auto& line : lines) {
        double w = 0, h = 0;
        gc->GetTextExtent(line, &w, &h);
        double x = padx;
        if (style_.align & wxALIGN_CENTER_HORIZONTAL) x = padx + (inner - w) / 2;
        if (style_.align & wxALIGN_RIGHT) x = padx + inner - w;
        gc->DrawText(line, x, y);
        y += lh;
    }
}

TableLabel::TableLabel(wxWindow* parent, const wxString& text, TableLabelStyle style)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      text_(text),
      style_(std::move(style)),
      foreground_(colour(style_.foreground)),
      fill_(colour(style_.fill)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &TableLabel::on_paint, this);
    apply_scaling(scaling());
}

void TableLabel::scaling_changed(double factor) { apply_scaling(factor); }

void TableLabel::apply_scaling(double factor) {
    font_px_ = std::max(1, round_half_even(style_.size * factor));
    padding_px_ = round_half_even(style_.padding * factor);
    row_px_ = round_half_even(style_.height * factor);
    SetFont(font_at(style_.size, style_.bold, factor));
    relayout(this);
    Refresh();
}

Options TableLabel::current_options() const {
    Options now;
    now.text = text_;
    now.foreground = hex(foreground_);
    now.fill = hex(fill_);
    return now;
}

void TableLabel::configure(Options options) {
    if (options.foreground) options.foreground = color(*options.foreground);
    const Options change = changed_options(*this, std::move(options));
    if (change.empty()) return;
    if (change.foreground) foreground_ = colour(*change.foreground);
    if (change.fill) fill_ = colour(*change.fill);
    if (change.text) {
        text_ = *change.text;
        relayout(this);
    }
    Refresh();
}

wxSize TableLabel::DoGetBestClientSize() const {
    const wxSize text = text_extent(GetFont(), text_);
    return {text.x + 2 * padding_px_, std::max(row_px_, text.y)};
}

void TableLabel::on_paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(fill_));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(foreground_);
    const wxSize size = GetClientSize();
    const wxSize text = dc.GetTextExtent(text_);
    dc.DrawText(text_, padding_px_, (size.y - text.y) / 2);
}

}  // namespace varnel::ui
