#include "ui/toolkit/entry.h"

#include <wx/sizer.h>

#include "ui/toolkit/native.h"

namespace varnel::ui {
Entry::Entry(wxWindow* parent, const wxString& value, EntryStyle style)
    : Card(parent, style.fill, style.border, 1, style.radius),
      state_(style.readonly ? State::readonly : State::normal),
      foreground_(colour(style.foreground)) {
    field_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxBORDER_NONE | wxTE_PROCESS_ENTER);
    field_->SetBackgroundColour(colour(style.fill));
    field_->SetForegroundColour(foreground_);
    // The text only once the field has its font.
    native::set_field_font(field_, font(style.size));
    if (!value.empty()) field_->ChangeValue(value);
    field_->SetEditable(!style.readonly);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(field_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(8));
    SetSizer(sizer);
    SetMinSize(wxSize(scaled(style.width), scaled(style.height)));
}

void Entry::set_value(const wxString& value) {
    if (field_->GetValue() != value) field_->ChangeValue(value);
}

Options Entry::current_options() const {
    Options now;
    now.text = field_->GetValue();
    now.foreground = hex(foreground_);
    now.fill = hex(fill());
    now.state = state_;
    return now;
}

void Entry::configure(Options options) {
    if (options.foreground) options.foreground = color(*options.foreground);
    const Options change = changed_options(*this, std::move(options));
    if (change.empty()) return;
    if (change.text) field_->ChangeValue(*change.text);
    if (change.foreground) {
        foreground_ = colour(*change.foreground);
        field_->SetForegroundColour(foreground_);
        field_->Refresh();
    }
    if (change.fill) {
        set_fill(*change.fill);
        field_->SetBackgroundColour(fill());
        field_->Refresh();
    }
    if (change.border) set_border(*change.border, 1);
    if (change.state) {
        state_ = *change.state;
        field_->SetEditable(state_ == State::normal);
        field_->Enable(state_ != State::disabled);
    }
}

}  // namespace varnel::ui
