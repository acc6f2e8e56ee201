#include "ui/overview/wheel_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace varnel::ui::test {

bool wheel_down() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XTestFakeButtonEvent(display, 5, True, CurrentTime);
    XTestFakeButtonEvent(display, 5, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

}  // namespace varnel::ui::test
