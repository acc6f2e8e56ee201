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
            if (pid_of(kids[i]) == pid) out.emplace_back(kids[i], parent_is_root);
            walk(kids[i], pid, false, out);
        }
        if (kids) XFree(kids);
    }
};

XSession::XSession(bool with_tray) : impl_(std::make_unique<Impl>()) {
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
