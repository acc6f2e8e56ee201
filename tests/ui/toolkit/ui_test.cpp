#include "ui_test.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>

#include "toolkit/screenshot.h"
#include "toolkit/theme.h"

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
