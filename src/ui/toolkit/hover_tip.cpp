#include "ui/toolkit/hover_tip.h"

#include <wx/display.h>
#include <wx/sizer.h>

#include <algorithm>

#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

wxPoint tip_position(const wxSize& size, const wxPoint& pointer, const wxRect& area) {
    const int gap = 16;
    int x = pointer.x + gap, y = pointer.y + gap;
    if (x + size.x > area.GetRight() + 1) x = pointer.x - gap - size.x;
    if (y + size.y > area.GetBottom() + 1) y = pointer.y - gap - size.y;
    x = std::max(area.x, std::min(x, area.GetRight() + 1 - size.x));
    y = std::max(area.y, std::min(y, area.GetBottom() + 1 - size.y));
    return {x, y};
}

wxRect work_area_at(const wxPoint& point) {
    int index = wxDisplay::GetFromPoint(point);
    if (index == wxNOT_FOUND) index = 0;
    return wxDisplay(static_cast<unsigned>(index)).GetClientArea();
}

HoverTip::HoverTip(wxWindow* parent, const wxString& text) : wxPopupWindow(parent, wxBORDER_NONE) {
    SetBackgroundColour(colour("#243b49"));
    LabelStyle style;
    // The theme font at 9 points, as a pixel height.
    style.size = 12;
    style.wrap = 420;
    style.foreground = std::string(FG);
    style.background = "#243b49";
    label_ = new Label(this, text, style);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label_, 0, wxLEFT | wxRIGHT, scaled(10));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->AddSpacer(scaled(8));
    outer->Add(sizer);
    outer->AddSpacer(scaled(8));
    SetSizerAndFit(outer);
}

void HoverTip::set_text(const wxString& text) {
    Options options;
    options.text = text;
    label_->configure(options);
    GetSizer()->SetSizeHints(this);
    Fit();
}

const wxString& HoverTip::text() const { return label_->text(); }

void HoverTip::move_to(const wxPoint& pointer) {
    Move(tip_position(GetSize(), pointer, work_area_at(pointer)));
}

void HoverTip::show_at(const wxPoint& pointer) {
    Fit();
    move_to(pointer);
    Show();
    move_to(pointer);
}

}  // namespace varnel::ui
