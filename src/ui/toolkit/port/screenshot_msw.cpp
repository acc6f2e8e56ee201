// Screen pixels on Windows, through the screen device context.
#if !defined(_WIN32)
#error "screenshot_msw.cpp is the Windows port; other systems build screenshot_x11.cpp"
#endif

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include "ui/toolkit/screenshot.h"

namespace varnel::ui {

wxImage capture_screen(const wxRect& area) {
    if (area.width <= 0 || area.height <= 0) return {};
    wxScreenDC screen;
    wxBitmap bitmap(area.width, area.height, 24);
    {
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    return bitmap.ConvertToImage();
}

}  // namespace varnel::ui
