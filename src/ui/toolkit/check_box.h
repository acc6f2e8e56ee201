#pragma once
// `CheckBox`: a square box with a tick and a text; a click toggles it, calls its command and
// emits wxEVT_CHECKBOX. Interface thread only.

#include <wx/window.h>

#include <functional>
#include <string>

#include "ui/toolkit/theme.h"

namespace varnel::ui {

struct CheckBoxStyle {
    int box = 18;  // at scaling 1
    double radius = 4;
    double size = 12;
    std::string fill = std::string(ACCENT);          // box when ticked
    std::string hover = std::string(PRIMARY_HOVER);  // ticked box under the pointer
    std::string border = "#52717e";
    std::string foreground = std::string(FG);
    std::string tick = std::string(PRIMARY_TEXT);
};

class CheckBox : public wxWindow {
  public:
    CheckBox(wxWindow* parent, const wxString& text, CheckBoxStyle style = {},
             std::function<void(bool)> command = {});

    bool value() const { return checked_; }
    void set_value(bool checked);  // without the command
    void toggle();                 // as a click
    const wxString& text() const { return text_; }
    bool hovered() const { return hovered_; }

  protected:
    wxSize DoGetBestClientSize() const override;

  private:
    void on_paint(wxPaintEvent&);

    wxString text_;
    CheckBoxStyle style_;
    std::function<void(bool)> command_;
    bool checked_ = false;
    bool hovered_ = false;
};

}  // namespace varnel::ui
