#pragma once
// `BorderedComboBox`: a read-only drop-down whose arrow section is a square at its right end
// inside the same outline, separated by a vertical line. A click anywhere opens the themed
// list; choosing an entry sets the text, calls the command and emits wxEVT_COMBOBOX.
// Interface thread only.

#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/theme.h"

class wxPopupTransientWindow;

namespace varnel::ui {

struct ComboStyle {
    int width = 160;  // at scaling 1
    int height = 32;
    double radius = 8;
    int border_width = 1;
    double size = 13;
    std::string fill = std::string(PANEL);
    std::string border = "#527184";
    std::string foreground = std::string(FG);
    std::string arrow = "#304e60";
    std::string arrow_hover = "#41647a";
    std::string list_background = "#1c303c";
    std::string list_hover = std::string(SELECTED);
};

// The separating line in device pixels: x and the vertical extent, and its width.
struct ComboSeparator {
    double x, top, bottom, width;
};
ComboSeparator combo_separator(const ComboStyle& style, double factor);

class BorderedComboBox : public wxWindow {
  public:
    BorderedComboBox(wxWindow* parent, std::vector<wxString> values = {}, ComboStyle style = {},
                     std::function<void(const wxString&)> command = {});
    ~BorderedComboBox() override;

    const wxString& value() const { return value_; }
    // Sets the text without the command (any text, as a read-only combo box allows).
    void set_value(const wxString& value);
    const std::vector<wxString>& values() const { return values_; }
    void set_values(std::vector<wxString> values);

    void open_list();
    void close_list();
    bool list_open() const { return popup_ != nullptr; }
    // Chooses an entry as a click in the list does.
    void choose(const wxString& value);
    bool hovered() const { return hovered_; }
    // The list window while it is open (for placement checks).
    wxWindow* list_window() const;

  protected:
    wxSize DoGetBestClientSize() const override;

  private:
    void on_paint(wxPaintEvent&);

    std::vector<wxString> values_;
    wxString value_;
    ComboStyle style_;
    std::function<void(const wxString&)> command_;
    bool hovered_ = false;
    wxPopupTransientWindow* popup_ = nullptr;
};

}  // namespace varnel::ui
