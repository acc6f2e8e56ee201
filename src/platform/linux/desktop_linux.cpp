#include "platform/desktop.h"

#ifdef _WIN32
#error "Linux backend"
#endif

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>

namespace varnel::platform {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Errors about windows that vanish while we look at them are expected; ignore them.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// The first item of the window's 32-bit property `property` when it has type `type`.
std::optional<unsigned long> first_item(Display* d, Window w, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1, False, type, &actual, &format, &count, &after,
                           &data) != Success ||
        !data) {
        return std::nullopt;
    }
    std::optional<unsigned long> out;
    if (actual == type && format == 32 && count == 1) out = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return out;
}

bool viewable(Display* d, Window w) {
    XWindowAttributes attrs;
    return XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable &&
           attrs.c_class == InputOutput;
}

// Minimised by the window manager: unmapped, but still the program's window on the desktop (a
// task bar shows it), unlike a window hidden to the tray, which is withdrawn.
bool iconic(Display* d, Window w) {
    const Atom state = XInternAtom(d, "WM_STATE", False);
    return first_item(d, w, state, state) == static_cast<unsigned long>(IconicState);
}

// Top-level client windows: children of the root, or, under a window manager that reparents,
// the first descendants that carry the pid property.
void collect(Display* d, Window w, int depth, Atom pid_atom, std::int64_t pid,
             std::vector<WindowId>& out) {
    Window root_return, parent_return, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root_return, &parent_return, &children, &n)) return;
    for (unsigned int i = 0; i < n; ++i) {
        if (const auto owner = first_item(d, children[i], pid_atom, XA_CARDINAL)) {
            if (static_cast<std::int64_t>(*owner) == pid &&
                (viewable(d, children[i]) || iconic(d, children[i])))
                out.push_back(children[i]);
        } else if (depth < 2) {
            collect(d, children[i], depth + 1, pid_atom, pid, out);
        }
    }
    if (children) XFree(children);
}

}  // namespace

std::vector<WindowId> visible_top_level_windows(std::int64_t pid, std::error_code& ec) {
    ec.clear();
    DisplayPtr d(XOpenDisplay(nullptr));
    if (!d) {
        ec = std::make_error_code(std::errc::not_connected);
        return {};
    }
    auto previous = XSetErrorHandler(ignore_x_errors);
    std::vector<WindowId> out;
    Atom pid_atom = XInternAtom(d.get(), "_NET_WM_PID", False);
    collect(d.get(), DefaultRootWindow(d.get()), 0, pid_atom, pid, out);
    XSync(d.get(), False);
    XSetErrorHandler(previous);
    return out;
}

bool bring_window_to_front(WindowId id) {
    DisplayPtr d(XOpenDisplay(nullptr));
    if (!d) return false;
    auto previous = XSetErrorHandler(ignore_x_errors);
    Window w = static_cast<Window>(id);
    Window root = DefaultRootWindow(d.get());
    XMapRaised(d.get(), w);
    // Ask the window manager to activate it, then raise and focus it ourselves for desktops
    // without one.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d.get(), "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // source: pager, which window managers always honour
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d.get(), root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XRaiseWindow(d.get(), w);
    XSync(d.get(), False);
    if (viewable(d.get(), w)) XSetInputFocus(d.get(), w, RevertToParent, CurrentTime);
    XSync(d.get(), False);
    XSetErrorHandler(previous);
    return true;
}

}  // namespace varnel::platform
