#include "ui/toolkit/switch.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <memory>

#include "ui/toolkit/draw.h"
#include "ui/toolkit/pointer.h"

namespace varnel::ui {

ThumbGeometry thumb_geometry(const SwitchStyle& style, bool on, double factor) {
    const double th = style.track_height, tw = style.track_width;
    ThumbGeometry g;
    g.radius = std::max(1, round_half_even(factor * (th - 4) / 2));
    g.centre_y = factor * th / 2;
    g.centre_x = on ? factor * (tw - th / 2) : factor * th / 2;
    return g;
}

AppleSwitch::AppleSwitch(wxWindow* parent, const wxString& text, SwitchStyle style,
                         std::function<void(bool)> command)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      text_(text),
      style_(std::move(style)),
      command_(std::move(command)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(font(style_.size));
    Bind(wxEVT_PAINT, &AppleSwitch::on_paint, this);
    track_hover(this, hovered_);
    on_click(this, [this] { toggle(); });
    SetSize(GetBestSize());
}

void AppleSwitch::set_value(bool on) {
    if (on == on_) return;
    on_ = on;
    Refresh();
}

void AppleSwitch::toggle() {
    set_value(!on_);
    wxCommandEvent event(wxEVT_CHECKBOX, GetId());
    event.SetEventObject(this);
    event.SetInt(on_ ? 1 : 0);
    auto command = command_;
    const bool on = on_;
    ProcessWindowEvent(event);
    if (command) command(on);
}

wxSize AppleSwitch::DoGetBestClientSize() const {
    int width = scaled(style_.width);
    if (!text_.empty()) width += scaled(6) + text_extent(GetFont(), text_).x;
    return {width, scaled(style_.track_height)};
}

void AppleSwitch::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(backdrop(this)));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const double s = scaling();
    const double tw = s * style_.track_width, th = s * style_.track_height;
    const wxColour track = colour(on_ ? style_.track_on : style_.track_off);
    const wxColour outline = on_ ? track : colour(style_.outline_off);
    fill_rounded(*gc, 0, 0, tw, th, std::min(s * style_.radius, th / 2), track, outline,
                 std::max(1.0, s * style_.border_width));
    const ThumbGeometry g = thumb_geometry(style_, on_, s);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(colour(hovered_ ? style_.thumb_hover : style_.thumb)));
    gc->DrawEllipse(g.centre_x - g.radius, g.centre_y - g.radius, 2.0 * g.radius, 2.0 * g.radius);
    if (!text_.empty()) {
        gc->SetFont(GetFont(), colour(FG));
        double w = 0, h = 0;
        gc->GetTextExtent(text_, &w, &h);
        gc->DrawText(text_, scaled(style_.width) + scaled(6), (th - h) / 2);
    }
}

}  // namespace varnel::ui
