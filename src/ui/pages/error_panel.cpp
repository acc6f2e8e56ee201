#include "ui/pages/error_panel.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

#include "ui/pages/page_parts.h"
#include "ui/toolkit/button.h"

namespace varnel::ui {

ErrorPanel::ErrorPanel(wxWindow* covered, shell::ErrorPanel content)
    : wxPanel(covered->GetParent(), wxID_ANY), covered_(covered), content_(std::move(content)) {
    SetBackgroundColour(colour(BG));
    // The solid 2-pixel border, drawn on the panel's own edge.
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxSize size = GetClientSize();
        dc.SetPen(wxPen(colour(BORDER), 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(1, 1, size.x - 1, size.y - 1);
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Refresh();
        e.Skip();
    });

    auto* column = new wxBoxSizer(wxVERTICAL);
    LabelStyle title_style;
    title_style.size = 14;
    title_style.bold = true;
    title_style.align = wxALIGN_CENTER_HORIZONTAL;
    column->Add(new Label(this, u8(content_.title), title_style), 0, wxALIGN_CENTER_HORIZONTAL);
    LabelStyle text_style;
    text_style.wrap = 700;
    column->Add(new Label(this, u8(content_.message), text_style), 0,
                wxALIGN_CENTER_HORIZONTAL | wxTOP, scaled(16));
    // Two buttons of equal width side by side: a grid gives both the wider one's width.
    auto* buttons = new wxGridSizer(1, 2, 0, scaled(8));
    ButtonStyle restart_style;
    restart_style.primary = true;
    restart_style.width = 160;
    restart_ = new Button(this, u8(content_.restart_label), restart_style, content_.restart);
    ButtonStyle quit_style;
    quit_style.width = 160;
    quit_ = new Button(this, u8(content_.quit_label), quit_style, content_.quit);
    buttons->Add(restart_, 0, wxEXPAND);
    buttons->Add(quit_, 0, wxEXPAND);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, scaled(20));

    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(column, 0, wxEXPAND | wxALL, scaled(20) + 2);
    SetSizer(inner);

    covered_->Disable();
    covered_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        follow_covered();
        e.Skip();
    });
    covered_->Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
        follow_covered();
        e.Skip();
    });
    follow_covered();
    Raise();
    Show();
    restart_->SetFocus();
}

void ErrorPanel::follow_covered() {
    SetSize(covered_->GetRect());
    Layout();
    Raise();
}

}  // namespace varnel::ui
