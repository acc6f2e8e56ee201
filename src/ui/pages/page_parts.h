#pragma once
// Pieces that every page of the main window lays out the same way. Interface thread only.

#include <string>

#include <wx/sizer.h>

#include "ui/toolkit/label.h"
#include "ui/toolkit/panels.h"

namespace varnel::ui {

// A standard panel across the page's width with a heading and a vertical sizer for its rows;
// `above` and `below` are its margins in the page at scaling 1.
struct PagePanel {
    Card* card = nullptr;
    wxBoxSizer* rows = nullptr;
};
PagePanel page_panel(wxWindow* page, const std::string& heading_text, int above, int below);

// A plain label of the theme.
Label* text_label(wxWindow* parent, const std::string& text, std::string_view colour,
                  double size = 13, bool bold = false);

}  // namespace varnel::ui
