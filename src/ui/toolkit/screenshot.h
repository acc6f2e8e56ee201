#pragma once
// Pictures of what is on the screen, for the widget gallery and the desktop tests.
// Interface thread only.

#include <wx/image.h>
#include <wx/string.h>

class wxWindow;

namespace varnel::ui {

// The screen pixels of a rectangle in screen coordinates.
wxImage capture_screen(const wxRect& area);
// The screen pixels a window covers (after its pending paints have run).
wxImage capture_window(wxWindow* window);
// Saves as PNG; false when writing failed.
bool save_png(const wxImage& image, const wxString& path);

}  // namespace varnel::ui
