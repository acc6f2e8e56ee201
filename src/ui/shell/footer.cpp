#include "ui/shell/footer.h"

#include <wx/sizer.h>

#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

std::string_view tone_colour(shell::Tone tone) {
    switch (tone) {
        case shell::Tone::fg:
            return FG;
        case shell::Tone::muted:
            return MUTED;
        case shell::Tone::success:
            return SUCCESS;
        case shell::Tone::warning:
            return WARNING;
        case shell::Tone::error:
            return ERROR;
        case shell::Tone::accent:
            return ACCENT;
    }
    return FG;
}

namespace {

LabelStyle muted() {
    LabelStyle style;
    style.foreground = std::string(MUTED);
    return style;
}

}  // namespace

StatusLineLabel::StatusLineLabel(wxWindow* parent) : label_(new Label(parent, {}, muted())) {}

void StatusLineLabel::show_status(std::string_view text, shell::Tone tone) {
    Options look;
    look.text = u8(text);
    look.foreground = std::string(tone_colour(tone));
    label_->configure(look);
}

Footer::Footer(wxWindow* parent)
    : wxPanel(parent, wxID_ANY), status_(this), row_(new wxBoxSizer(wxHORIZONTAL)) {
    SetBackgroundColour(colour(BG));
    LabelStyle accent;
    accent.foreground = std::string(ACCENT);
    update_available_ = new Label(this, u8("发现新版本"), accent);
    update_available_->Hide();
    SetSizer(row_);
    relayout();
}

void Footer::relayout() {
    while (!row_->IsEmpty()) row_->Detach(0);
    row_->Add(status_.label(), 1, wxALIGN_CENTER_VERTICAL);
    row_->Add(update_available_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
              overview_ || update_actions_ ? scaled(12) : 0);
    if (overview_) row_->Add(overview_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(8));
    if (update_actions_) row_->Add(update_actions_, 0, wxALIGN_CENTER_VERTICAL);
    row_->SetMinSize(wxSize(-1, scaled(32)));
    Layout();
}

void Footer::place_overview_button(wxWindow* button) {
    overview_ = button;
    relayout();
}

void Footer::place_update_actions(wxWindow* actions) {
    update_actions_ = actions;
    relayout();
}

void Footer::show_update_available(bool shown) {
    if (update_available_->IsShown() == shown) return;
    update_available_->Show(shown);
    Layout();
}

AccountStrip::AccountStrip(wxWindow* parent)
    : Card(parent, std::string(PANEL), std::string(BORDER), 1, 8) {
    label_ = new Label(this, {}, muted());
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(scaled(10));
    column->Add(label_, 0, wxEXPAND | wxLEFT, scaled(16));
    column->AddSpacer(scaled(10));
    SetSizer(column);
}

void AccountStrip::show(std::string_view text) {
    Options look;
    look.text = u8(text);
    label_->configure(look);
    Layout();
}

}  // namespace varnel::ui
