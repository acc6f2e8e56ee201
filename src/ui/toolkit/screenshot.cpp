#include "ui/toolkit/screenshot.h"

#include <wx/window.h>

namespace varnel::ui {

wxImage capture_window(wxWindow* window) {
    window->Update();
    return capture_screen(window->GetScreenRect());
}

bool save_png(const wxImage& image, const wxString& path) {
    static const bool handlers = [] {
        wxInitAllImageHandlers();
        return true;
    }();
    (void)handlers;
    return image.IsOk() && image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

}  // namespace varnel::ui
