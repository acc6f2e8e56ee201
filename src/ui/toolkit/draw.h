#pragma once
// Painting helpers shared by the widgets: anti-aliased rounded shapes and text layout.
// Interface thread only.

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/string.h>

#include <vector>

class wxWindow;

namespace varnel::ui {

// The colour a widget shows behind its rounded corners: the nearest ancestor's background.
wxColour backdrop(const wxWindow* window);

// A rounded rectangle: `border` of `border_width` around `fill` (no border when the width is 0).
void fill_rounded(wxGraphicsContext& gc, double x, double y, double w, double h, double radius,
                  const wxColour& fill, const wxColour& border = wxNullColour,
                  double border_width = 0);

// Text measured in `font`.
wxSize text_extent(const wxFont& font, const wxString& text);

// Breaks `text` into lines no wider than `width` pixels: at blanks where the text has them,
// between any two characters of ideographic text, and at every line feed. width <= 0 keeps
// only the line feeds.
std::vector<wxString> wrap_lines(const wxFont& font, const wxString& text, int width);

// The height of one line of `font`.
int line_height(const wxFont& font);

// How far a line of `font` reaches above its baseline, in the same measure as line_height.
int line_ascent(const wxFont& font);

}  // namespace varnel::ui
