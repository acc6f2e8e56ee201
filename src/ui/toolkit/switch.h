#pragma once
// `AppleSwitch`: a capsule switch with an inset round thumb, optionally followed by a text.
// A click toggles it, calls its command and emits wxEVT_CHECKBOX. Interface thread only.

#include <wx/window.h>

#include <functional>
#include <string>

#include "ui/toolkit/theme.h"

namespace varnel::ui {

struct SwitchStyle {
    int track_width = 42;  // at scaling 1
    int track_height = 24;
    int width = 50;
    double radius = 12;
    int border_width = 1;
    double size = 13;
    std::string track_off = std::string(SWITCH_TRACK_OFF);
    std::string outline_off = std::string(SWITCH_OUTLINE_OFF);
    std::string track_on = std::string(SWITCH_TRACK_ON);
    std::string thumb = std::string(SWITCH_THUMB);
    std::string thumb_hover = std::string(SWITCH_THUMB);
};

// Thumb geometry in device pixels, relative to the track's top-left corner.
struct ThumbGeometry {
    double centre_x, centre_y;
    int radius;
};
ThumbGeometry thumb_geometry(const SwitchStyle& style, bool on, double factor);

class AppleSwitch : public wxWindow {
  public:
    AppleSwitch(wxWindow* parent, const wxString& text = {}, SwitchStyle style = {},
                std::function<void(bool)> command = {});

    bool value() const { return on_; }
    // Sets the state without calling the command.
    void set_value(bool on);
    // Toggles as a click does.
    void toggle();
    bool hovered() const { return hovered_; }

  protected:
    wxSize DoGetBestClientSize() const override;

  private:
    void on_paint(wxPaintEvent&);

    wxString text_;
    SwitchStyle style_;
    std::function<void(bool)> command_;
    bool on_ = false;
    bool hovered_ = false;
};

}  // namespace varnel::ui
