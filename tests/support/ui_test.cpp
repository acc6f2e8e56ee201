#include "support/ui_test.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "ui/toolkit/screenshot.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui::test {

void pump(int ms) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    do {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(2);
        wxTheApp->ProcessIdle();
    } while (wxGetLocalTimeMillis() < end);
}

bool pump_until(const std::function<bool()>& done, int timeout_ms) {
    const wxLongLong end = wxGetLocalTimeMillis() + timeout_ms;
    while (!done()) {
        if (wxGetLocalTimeMillis() >= end) return false;
        pump(5);
    }
    return true;
}

wxColour pixel(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

wxColour screen_pixel(const wxPoint& at) {
    return pixel(capture_screen(wxRect(at, wxSize(1, 1))), 0, 0);
}

bool near(const wxColour& a, const wxColour& b, int tolerance) {
    return std::abs(a.Red() - b.Red()) <= tolerance &&
           std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

std::string hex(const wxColour& c) {
    return c.GetAsString(wxC2S_HTML_SYNTAX).Lower().ToStdString();
}

int em_pixels(const wxFont& font) {
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    const wxString ten = wxString::FromUTF8("国国国国国国国国国国");
    return (dc.GetTextExtent(ten).x + 5) / 10;
}

namespace {

// The X window of a top-level window, 0 while it has none.
Window x_window(wxWindow* window) {
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    return gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_window_get_xid(gdk) : 0;
}

bool viewable(Display* display, Window target) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, target, &attributes) && attributes.map_state == IsViewable;
}

// Asks the X server, on a connection of its own, after everything sent before has arrived.
template <typename F>
bool ask_server(wxWindow* window, F question) {
    const Window target = x_window(window);
    if (!target) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XSync(display, False);
    const bool answer = question(display, target);
    XCloseDisplay(display);
    return answer;
}

}  // namespace

bool mapped(wxWindow* window) { return ask_server(window, viewable); }

bool give_keys(wxWindow* window) {
    return ask_server(window, [](Display* display, Window target) {
        XSetInputFocus(display, target, RevertToParent, CurrentTime);
        XSync(display, False);
        return true;
    });
}

bool wait_until_mapped(wxWindow* window, int timeout_ms) {
    return pump_until([window] { return mapped(window); }, timeout_ms);
}

bool takes_keys(wxWindow* window) {
    return ask_server(window, [](Display* display, Window target) {
        if (!viewable(display, target)) return false;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == PointerRoot) {
            // The keys go to the top-level window under the pointer.
            Window root = 0, child = 0;
            int rx = 0, ry = 0, x = 0, y = 0;
            unsigned mask = 0;
            XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &x, &y,
                          &mask);
            focus = child;
        }
        // The focus window is the target or one of its descendants.
        for (Window w = focus; w > PointerRoot;) {
            if (w == target) return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, w, &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
            if (parent == root) return false;
            w = parent;
        }
        return false;
    });
}

bool wait_for_keys(wxWindow* window, int timeout_ms) {
    return pump_until([window] { return takes_keys(window); }, timeout_ms);
}

void move_pointer(const wxPoint& screen) {
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    pump(60);
}

void click_at(const wxPoint& screen) {
    move_pointer(screen);
    wxUIActionSimulator sim;
    sim.MouseClick();
    pump(60);
}

void press_key(int key_code) {
    wxUIActionSimulator sim;
    sim.Char(key_code);
    pump(60);
}

void WindowTest::SetUp() {
    move_pointer(wxPoint(1590, 990));  // away from where the widgets will be
    frame =
        new wxFrame(nullptr, wxID_ANY, "test", wxPoint(40, 40), wxSize(600, 400), wxBORDER_NONE);
    install_theme(frame);
    host = new wxPanel(frame, wxID_ANY);
    host->SetBackgroundColour(colour(BG));
}

void WindowTest::TearDown() {
    if (frame) frame->Destroy();
    frame = nullptr;
    host = nullptr;
    pump(20);
}

void WindowTest::show() {
    frame->Show();
    frame->Layout();
    host->Layout();
    pump_until([this] { return frame->IsShownOnScreen(); });
    // Pointer input reaches the window only once the server has mapped it.
    EXPECT_TRUE(wait_until_mapped(frame)) << "the test window was never mapped";
    frame->Refresh();
    frame->Update();
    pump(150);
}

wxImage shot(wxWindow* window, const char* name) {
    window->Refresh();
    window->Update();
    pump(30);
    wxImage image = capture_window(window);
    if (const char* dir = std::getenv("VARNEL_TEST_SHOTS")) {
        static int n = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        save_png(image,
                 wxString::Format("%s/%s-%s-%d.png", dir, info ? info->name() : "x", name, ++n));
    }
    return image;
}

}  // namespace varnel::ui::test
