#include "support/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

namespace varnel::test {

using namespace std::chrono_literals;

namespace {
int ignore_errors(Display*, XErrorEvent*) { return 0; }
}  // namespace

struct XSession::Impl {
    Display* d = nullptr;
    Atom pid_atom = None, utf8 = None, net_name = None;
    bool managed = false;  // a window manager reparents top-level windows into its frames

    std::optional<long> pid_of(::Window w) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                               &data) != Success ||
            !data)
            return std::nullopt;
        std::optional<long> pid;
        if (n == 1) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
        return pid;
    }
    bool viewable(::Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }
    // Every window of the tree with `pid`, and whether its parent is the root.
    void walk(::Window w, long pid, bool parent_is_root,
              std::vector<std::pair<::Window, bool>>& out) {
        ::Window root, parent, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
        for (unsigned i = 0; i < n; ++i) {
            const bool ours = pid_of(kids[i]) == pid;
            if (ours) out.emplace_back(kids[i], parent_is_root);
            // A window manager's frame (a child of the root that is not ours) counts as the root
            // for the window inside it.
            walk(kids[i], pid, managed && parent_is_root && !ours && w == root, out);
        }
        if (kids) XFree(kids);
    }
};

XSession::XSession(bool with_tray, bool with_window_manager) : impl_(std::make_unique<Impl>()) {
    std::random_device rd;
    for (int attempt = 0; attempt < 50 && !impl_->d; ++attempt) {
        // Xvfb itself refuses a number in use and clears locks left by servers that died.
        int n = 200 + static_cast<int>(rd() % 700);
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
        display_ = ":" + std::to_string(n);
        xvfb_ = std::make_unique<ChildProcess>(
            "/usr/bin/Xvfb",
            std::vector<std::string>{display_, "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
        wait_until(
            [&] {
                impl_->d = XOpenDisplay(display_.c_str());
                return impl_->d != nullptr || !xvfb_->running();
            },
            10s);
        if (!impl_->d) xvfb_.reset();
    }
    if (!impl_->d) throw std::runtime_error("no X server could be started");
    XSetErrorHandler(ignore_errors);
    impl_->pid_atom = XInternAtom(impl_->d, "_NET_WM_PID", False);
    impl_->utf8 = XInternAtom(impl_->d, "UTF8_STRING", False);
    impl_->net_name = XInternAtom(impl_->d, "_NET_WM_NAME", False);
    if (with_window_manager) {
        window_manager_ = std::make_unique<ChildProcess>(
            "/usr/bin/openbox", std::vector<std::string>{"--sm-disable"}, env());
        Atom check = XInternAtom(impl_->d, "_NET_SUPPORTING_WM_CHECK", False);
        auto has_check = [&] {
            Atom type;
            int format;
            unsigned long n = 0, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(impl_->d, DefaultRootWindow(impl_->d), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &n, &after, &data);
            if (data) XFree(data);
            return n == 1;
        };
        if (!wait_until(has_check, 10s)) throw std::runtime_error("openbox did not start");
        impl_->managed = true;
    }
    if (with_tray) {
        tray_ = std::make_unique<ChildProcess>(
            "/usr/bin/trayer",
            std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype", "pixel",
                                     "--width", "200"},
            env());
        Atom selection = XInternAtom(impl_->d, "_NET_SYSTEM_TRAY_S0", False);
        if (!wait_until([&] { return XGetSelectionOwner(impl_->d, selection) != None; }, 10s))
            throw std::runtime_error("the tray host did not start");
    }
}

XSession::~XSession() {
    if (impl_->d) XCloseDisplay(impl_->d);
    if (tray_) tray_->terminate();
    if (window_manager_) window_manager_->terminate();
    // Ended gently so that it removes its lock file and socket.
    if (xvfb_) xvfb_->terminate();
}

std::vector<XSession::Window> XSession::visible_windows(long pid) {
    std::vector<std::pair<::Window, bool>> all;
    impl_->walk(DefaultRootWindow(impl_->d), pid, true, all);
    std::vector<Window> out;
    for (auto [w, top] : all)
        if (top && impl_->viewable(w)) out.push_back(w);
    return out;
}

std::optional<XSession::Window> XSession::tray_icon(long pid) {
    std::vector<std::pair<::Window, bool>> all;
    impl_->walk(DefaultRootWindow(impl_->d), pid, true, all);
    for (auto [w, top] : all)
        if (!top && impl_->viewable(w)) {
            // An embedded icon's parent chain leads to the tray host's window, not ours.
            ::Window root, parent, *kids = nullptr;
            unsigned n;
            if (XQueryTree(impl_->d, w, &root, &parent, &kids, &n)) {
                if (kids) XFree(kids);
                if (impl_->pid_of(parent) != pid) return w;
            }
        }
    return std::nullopt;
}

std::vector<XSession::Window> XSession::tray_icons() {
    std::vector<Window> out;
    std::vector<::Window> stack{DefaultRootWindow(impl_->d)};
    while (!stack.empty()) {
        ::Window w = stack.back(), root, parent, *kids = nullptr;
        stack.pop_back();
        unsigned n = 0;
        if (!XQueryTree(impl_->d, w, &root, &parent, &kids, &n)) continue;
        for (unsigned i = 0; i < n; ++i) {
            stack.push_back(kids[i]);
            // An embedded icon: owned by a process, inside a window that is not the root's
            // child of that same process.
            auto pid = impl_->pid_of(kids[i]);
            if (pid && w != root && impl_->pid_of(w) != pid && impl_->viewable(kids[i]))
                out.push_back(kids[i]);
        }
        if (kids) XFree(kids);
    }
    return out;
}

std::optional<XSession::Window> XSession::window_named(long pid, const std::string& name_utf8) {
    for (auto w : visible_windows(pid))
        if (name(w) == name_utf8) return w;
    return std::nullopt;
}

std::string XSession::name(Window w) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(impl_->d, w, impl_->net_name, 0, 1024, False, impl_->utf8, &type,
                           &format, &n, &after, &data) == Success &&
        data) {
        out.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
    }
    return out;
}

std::vector<std::pair<int, int>> XSession::icon_sizes(Window w) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::vector<std::pair<int, int>> sizes;
    const Atom icon = XInternAtom(impl_->d, "_NET_WM_ICON", False);
    if (XGetWindowProperty(impl_->d, w, icon, 0, 1 << 22, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) != Success ||
        !data)
        return sizes;
    // Format-32 items come as longs: width, height, then width * height pixels, repeated.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i + 2 <= n;) {
        const unsigned long width = items[i], height = items[i + 1];
        sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
        i += 2 + width * height;
    }
    XFree(data);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

XSession::Window XSession::focused() {
    ::Window w;
    int revert;
    XGetInputFocus(impl_->d, &w, &revert);
    return w;
}

bool XSession::focus_within(Window w) {
    for (::Window f = focused(); f != None && f != PointerRoot;) {
        if (f == w) return true;
        ::Window root, parent, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(impl_->d, f, &root, &parent, &kids, &n)) return false;
        if (kids) XFree(kids);
        if (parent == root) return false;
        f = parent;
    }
    return false;
}

void XSession::focus_nothing() {
    XSetInputFocus(impl_->d, None, RevertToNone, CurrentTime);
    XSync(impl_->d, False);
}

std::string XSession::xdotool(const std::string& args) {
    return run_command("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null");
}

void XSession::click(Window w, int button) {
    xdotool("mousemove --window " + std::to_string(w) + " 6 6 click " + std::to_string(button));
}

XSession::Rect XSession::geometry(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(impl_->d, w, &a)) return {};
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(impl_->d, w, DefaultRootWindow(impl_->d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

std::uint32_t XSession::pixel(int x, int y) {
    XImage* image =
        XGetImage(impl_->d, DefaultRootWindow(impl_->d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<std::uint32_t>(p & 0xffffff);
}

std::vector<std::uint32_t> XSession::capture(const Rect& area) {
    std::vector<std::uint32_t> out;
    XImage* image = XGetImage(impl_->d, DefaultRootWindow(impl_->d), area.x, area.y,
                              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                              AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int y = 0; y < area.height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
        for (int x = 0; x < area.width; ++x)
            out.push_back((direct ? row[x] : static_cast<std::uint32_t>(XGetPixel(image, x, y))) &
                          0xffffff);
    }
    XDestroyImage(image);
    return out;
}

void XSession::mouse_move(int x, int y) {
    // xdotool's --sync waits for the pointer to move, which it never does when already there.
    ::Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (XQueryPointer(impl_->d, DefaultRootWindow(impl_->d), &root, &child, &rx, &ry, &wx, &wy,
                      &mask) &&
        rx == x && ry == y)
        return;
    xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

void XSession::click_at(int x, int y) {
    mouse_move(x, y);
    xdotool("click 1");
}

void XSession::drag(int from_x, int from_y, int to_x, int to_y) {
    mouse_move(from_x, from_y);
    xdotool("mousedown 1");
    for (int step = 1; step <= 5; ++step) {
        std::this_thread::sleep_for(40ms);
        mouse_move(from_x + (to_x - from_x) * step / 5, from_y + (to_y - from_y) * step / 5);
    }
    std::this_thread::sleep_for(80ms);
    xdotool("mouseup 1");
}

int XSession::wm_state(Window w) {
    Atom state = XInternAtom(impl_->d, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    int out = 0;
    if (XGetWindowProperty(impl_->d, w, state, 0, 2, False, state, &type, &format, &n, &after,
                           &data) == Success &&
        data && n >= 1)
        out = static_cast<int>(*reinterpret_cast<long*>(data));
    if (data) XFree(data);
    return out;
}

std::vector<long> XSession::frame_extents(Window w) {
    Atom extents = XInternAtom(impl_->d, "_NET_FRAME_EXTENTS", False);
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(impl_->d, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        auto* values = reinterpret_cast<long*>(data);
        out.assign(values, values + n);
    }
    if (data) XFree(data);
    return out;
}

bool XSession::undecorated(Window w) {
    Atom hints = XInternAtom(impl_->d, "_MOTIF_WM_HINTS", False);
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    bool out = false;
    // flags, functions, decorations, ...: decorations count when flag bit 1 is set.
    if (XGetWindowProperty(impl_->d, w, hints, 0, 5, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data && n >= 3) {
        auto* values = reinterpret_cast<long*>(data);
        out = (values[0] & 2) && values[2] == 0;
    }
    if (data) XFree(data);
    return out;
}

void XSession::activate(Window w) { xdotool("windowactivate " + std::to_string(w)); }

void XSession::keys(const std::string& xdotool_keys) { xdotool("key --delay 60 " + xdotool_keys); }

void XSession::press_enter(Window w) {
    xdotool("windowfocus --sync " + std::to_string(w));
    keys("Return");
}

void XSession::request_close(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(impl_->d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(impl_->d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(impl_->d, w, False, NoEventMask, &ev);
    XFlush(impl_->d);
}

}  // namespace varnel::test
