#pragma once
// Helpers for desktop tests on a real X server: running the event loop, reading screen pixels,
// sending real pointer and keyboard input.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <chrono>
#include <functional>

namespace varnel::ui::test {

// Runs the event loop for `ms` milliseconds.
void pump(int ms);
// Runs the event loop until `done` holds or `timeout_ms` passed; returns whether it holds.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 3000);

// The colour of one screen pixel.
wxColour screen_pixel(const wxPoint& at);
wxColour pixel(const wxImage& image, int x, int y);
// Whether two colours differ by at most `tolerance` in every channel.
bool near(const wxColour& a, const wxColour& b, int tolerance = 6);
std::string hex(const wxColour& c);
// The em height of a font in pixels, measured as the advance of an ideograph (one em wide).
int em_pixels(const wxFont& font);

// Whether the X server would now deliver key presses to `window`: it is mapped and holds the
// keyboard focus, or the focus follows the pointer and the pointer is over it. Input sent
// before that is lost, so tests wait for it (a loaded machine can take long to map a window).
bool takes_keys(wxWindow* window);
bool wait_for_keys(wxWindow* window, int timeout_ms = 15000);
// Hands the keyboard focus to a mapped top-level window, as a window manager would.
bool give_keys(wxWindow* window);
// Whether the X server shows the top-level window (pointer input can reach it).
bool mapped(wxWindow* window);
bool wait_until_mapped(wxWindow* window, int timeout_ms = 15000);

// Real input through the X server's test extension.
void move_pointer(const wxPoint& screen);
void click_at(const wxPoint& screen);
void press_key(int key_code);

// A plain top-level window at a fixed place for widgets under test; destroyed with the fixture.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Shows the host, lays it out and lets it paint.
    void show();

    wxFrame* frame = nullptr;
    wxPanel* host = nullptr;  // the frame's content, parent of the widgets under test
};

// A picture of a window; with VARNEL_TEST_SHOTS set it is also saved there for a person to see.
wxImage shot(wxWindow* window, const char* name = "shot");

}  // namespace varnel::ui::test
