// Screen pixels on X11, read from the server. (wxScreenDC under GTK 3 can hand back an older
// picture of the screen.)
#if defined(_WIN32)
#error "screenshot_x11.cpp is the X11 port; Windows builds screenshot_msw.cpp"
#endif

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "ui/toolkit/screenshot.h"

namespace varnel::ui {

wxImage capture_screen(const wxRect& area) {
    if (area.width <= 0 || area.height <= 0) return {};
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    XSync(display, False);
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                             static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                             AllPlanes, ZPixmap);
    wxImage image;
    if (shot) {
        image.Create(area.width, area.height, false);
        const unsigned long rmask = shot->red_mask, gmask = shot->green_mask,
                            bmask = shot->blue_mask;
        auto channel = [](unsigned long value, unsigned long mask) {
            if (!mask) return static_cast<unsigned char>(0);
            int shift = 0;
            while (!(mask & 1UL)) {
                mask >>= 1;
                ++shift;
            }
            return static_cast<unsigned char>(((value >> shift) & mask) * 255 / mask);
        };
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                const unsigned long p = XGetPixel(shot, x, y);
                image.SetRGB(x, y, channel(p, rmask), channel(p, gmask), channel(p, bmask));
            }
        }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

}  // namespace varnel::ui
