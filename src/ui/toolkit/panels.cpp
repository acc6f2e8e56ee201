#include "ui/toolkit/panels.h"

#include <wx/dcbuffer.h>
#include <wx/sizer.h>

#include "ui/toolkit/chrome.h"
#include "ui/toolkit/draw.h"
#include "ui/toolkit/label.h"

namespace varnel::ui {

Card::Card(wxWindow* parent, std::string fill, std::string border, int border_width, double radius)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL),
      fill_(colour(fill)),
      border_(border.empty() ? wxColour() : colour(border)),
      border_width_(border.empty() ? 0 : border_width),
      radius_(radius) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(fill_);
    Bind(wxEVT_PAINT, &Card::on_paint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Refresh();
        e.Skip();
    });
}

void Card::set_fill(const std::string& fill) {
    const wxColour c = colour(fill);
    if (c == fill_) return;
    fill_ = c;
    SetBackgroundColour(fill_);
    Refresh();
}

void Card::set_border(const std::string& border, int width) {
    const wxColour c = border.empty() ? wxColour() : colour(border);
    if (c == border_ && width == border_width_) return;
    border_ = c;
    border_width_ = width;
    Refresh();
}

void Card::set_outline_behind(const wxColour& outline, double outline_radius) {
    outline_behind_ = outline;
    outline_radius_ = outline_radius;
    Refresh();
}

void Card::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const bool inset = outline_behind_.IsOk() && GetParent();
    dc.SetBackground(wxBrush(backdrop(inset ? GetParent() : this)));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const wxSize size = GetClientSize();
    if (inset) {
        const wxPoint at = GetPosition();
        const wxSize outer = GetParent()->GetClientSize();
        fill_rounded(*gc, -at.x, -at.y, outer.x, outer.y, scaled(outline_radius_), outline_behind_);
    }
    fill_rounded(*gc, 0, 0, size.x, size.y, scaled(radius_), fill_, border_,
                 border_width_ > 0 ? std::max(1, scaled(border_width_)) : 0);
}

RoundedPanel::RoundedPanel(wxWindow* parent, std::string fill, std::string border, double radius)
    : Card(parent, border, {}, 0, radius) {
    content_ = new Card(this, fill, {}, 0, std::max(0.0, radius - 1));
    content_->set_outline_behind(colour(border), radius);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(content_, 1, wxEXPAND | wxALL, 1);
    SetSizer(sizer);
    clip_ = std::make_unique<RoundedClip>(this, radius, content_);
}

RoundedPanel::~RoundedPanel() = default;

Card* panel(wxWindow* parent) {
    return new Card(parent, std::string(PANEL), std::string(BORDER), 1, 8);
}

Heading heading(wxWindow* parent, const wxString& text, const wxString& subtitle) {
    wxSizer* sizer = parent->GetSizer();
    if (!sizer) {
        sizer = new wxBoxSizer(wxVERTICAL);
        parent->SetSizer(sizer);
    }
    Heading made;
    LabelStyle title_style;
    title_style.size = 20;
    title_style.bold = true;
    made.title = new Label(parent, text, title_style);
    // The sides have different margins: spacers above and below, a border on the left.
    auto* title_row = new wxBoxSizer(wxVERTICAL);
    title_row->AddSpacer(scaled(12));
    title_row->Add(made.title, 0, wxLEFT, scaled(16));
    title_row->AddSpacer(scaled(4));
    sizer->Add(title_row, 0, wxEXPAND);
    if (!subtitle.empty()) {
        LabelStyle sub_style;
        sub_style.size = 12;
        sub_style.foreground = std::string(MUTED);
        made.subtitle = new Label(parent, subtitle, sub_style);
        auto* sub_row = new wxBoxSizer(wxVERTICAL);
        sub_row->Add(made.subtitle, 0, wxLEFT, scaled(16));
        sub_row->AddSpacer(scaled(12));
        sizer->Add(sub_row, 0, wxEXPAND);
    }
    return made;
}

}  // namespace varnel::ui
