#include "ui/toolkit/check_box.h"

#include <wx/dcbuffer.h>

#include <memory>

#include "ui/toolkit/draw.h"
#include "ui/toolkit/pointer.h"

namespace varnel::ui {

CheckBox::CheckBox(wxWindow* parent, const wxString& text, CheckBoxStyle style,
                   std::function<void(bool)> command)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      text_(text),
      style_(std::move(style)),
      command_(std::move(command)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(font(style_.size));
    Bind(wxEVT_PAINT, &CheckBox::on_paint, this);
    track_hover(this, hovered_);
    on_click(this, [this] { toggle(); });
    SetSize(GetBestSize());
}

void CheckBox::set_value(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    Refresh();
}

void CheckBox::toggle() {
    set_value(!checked_);
    wxCommandEvent event(wxEVT_CHECKBOX, GetId());
    event.SetEventObject(this);
    event.SetInt(checked_ ? 1 : 0);
    auto command = command_;
    const bool checked = checked_;
    ProcessWindowEvent(event);
    if (command) command(checked);
}

wxSize CheckBox::DoGetBestClientSize() const {
    const wxSize text = text_extent(GetFont(), text_);
    const int box = scaled(style_.box);
    return {box + (text_.empty() ? 0 : scaled(8) + text.x), std::max(box, text.y)};
}

void CheckBox::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(backdrop(this)));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const wxSize size = GetClientSize();
    const double box = scaled(style_.box);
    const double top = (size.y - box) / 2;
    const wxColour border = colour(style_.border);
    if (checked_) {
        const wxColour fill = colour(hovered_ ? style_.hover : style_.fill);
        fill_rounded(*gc, 0, top, box, box, scaled(style_.radius), fill);
        gc->SetPen(wxPen(colour(style_.tick), std::max(2, scaled(2))));
        wxGraphicsPath tick = gc->CreatePath();
        tick.MoveToPoint(box * 0.24, top + box * 0.52);
        tick.AddLineToPoint(box * 0.43, top + box * 0.70);
        tick.AddLineToPoint(box * 0.77, top + box * 0.32);
        gc->StrokePath(tick);
    } else {
        const wxColour inside = hovered_ ? colour(HOVER) : backdrop(this);
        fill_rounded(*gc, 0, top, box, box, scaled(style_.radius), inside, border,
                     std::max(1, scaled(1)));
    }
    if (!text_.empty()) {
        gc->SetFont(GetFont(), colour(style_.foreground));
        double w = 0, h = 0;
        gc->GetTextExtent(text_, &w, &h);
        gc->DrawText(text_, box + scaled(8), (size.y - h) / 2);
    }
}

}  // namespace varnel::ui
