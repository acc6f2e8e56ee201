#pragma once
// `Entry`: a rounded single-line text field around a borderless native text control.
// Interface thread only.

#include <wx/textctrl.h>

#include <string>

#include "ui/toolkit/options.h"
#include "ui/toolkit/panels.h"

namespace varnel::ui {

struct EntryStyle {
    int width = 140;  // at scaling 1
    int height = 32;
    double radius = 6;
    double size = 13;
    std::string fill = std::string(PANEL);
    std::string border = std::string(BORDER);
    std::string foreground = std::string(FG);
    bool readonly = false;
};

class Entry : public Card, public Configurable {
  public:
    Entry(wxWindow* parent, const wxString& value = {}, EntryStyle style = {});

    // `text` sets the value; `state` normal, readonly or disabled.
    void configure(Options options);
    Options current_options() const override;

    wxString value() const { return field_->GetValue(); }
    void set_value(const wxString& value);
    bool readonly() const { return !field_->IsEditable(); }
    wxTextCtrl* field() const { return field_; }

  private:
    wxTextCtrl* field_;
    State state_;
    wxColour foreground_;
};

}  // namespace varnel::ui
