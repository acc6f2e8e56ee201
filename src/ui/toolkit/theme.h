#pragma once
// The colour scheme, the font family and the widget scaling factor shared by every window.
// Interface thread only.

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include <string>
#include <string_view>

#include "ui/toolkit/text.h"

class wxWindow;

// The Windows headers define ERROR as a macro; the theme's colour of that name must win here.
#ifdef ERROR
#undef ERROR
#endif

namespace varnel::ui {

// Colours as "#rrggbb" text, the form controllers pass around.
inline constexpr std::string_view BG = "#101c26";
inline constexpr std::string_view PANEL = "#162731";
inline constexpr std::string_view BORDER = "#2b424f";
inline constexpr std::string_view FG = "#e7eff5";
inline constexpr std::string_view MUTED = "#9bb0c0";
inline constexpr std::string_view ACCENT = "#20c8e8";
inline constexpr std::string_view HOVER = "#294655";
inline constexpr std::string_view SELECTED = "#315568";
inline constexpr std::string_view SUCCESS = "#71e697";
inline constexpr std::string_view WARNING = "#ffda78";
inline constexpr std::string_view ERROR = "#ef8790";

inline constexpr std::string_view PRIMARY_HOVER = "#00afd0";
inline constexpr std::string_view PRIMARY_TEXT = "#07151d";
inline constexpr std::string_view SWITCH_TRACK_OFF = "#344955";
inline constexpr std::string_view SWITCH_OUTLINE_OFF = "#65869b";
inline constexpr std::string_view SWITCH_TRACK_ON = "#278da5";
inline constexpr std::string_view SWITCH_THUMB = "#ffffff";

inline constexpr int WINDOW_WIDTH = 1040;
inline constexpr int WINDOW_HEIGHT = 800;

// The font family of this system: Microsoft YaHei on Windows, Noto Sans CJK SC elsewhere.
wxString FONT();

// Legacy colour words: black, green, red, orange and blue map to the theme's colours; every
// other value comes back unchanged.
std::string color(std::string_view value);

// `color` followed by parsing; an unparsable value gives an invalid wxColour.
wxColour colour(std::string_view value);
// A colour as "#rrggbb" in lower case, the form widgets report their state in.
std::string hex(const wxColour& c);

// Rounds halves to the even neighbour (19.5 -> 20, 20.5 -> 20).
int round_half_even(double value);

// The widget scaling factor: device pixels per unit of the sizes this toolkit is given.
// It starts as the display's factor; `set_scaling` changes it and tells every listener.
double scaling();
void set_scaling(double factor);
// round_half_even(value * scaling()), for every size in device pixels.
int scaled(double value);

// A font of the theme family with a pixel height of round(pixel_height * scaling()).
wxFont font(double pixel_height, bool bold = false);
// The same at an explicit factor (for widgets that track the factor themselves).
wxFont font_at(double pixel_height, bool bold, double factor);
// A font of the theme family in points (the defaults of plain native widgets).
wxFont point_font(int points, bool bold = false);

// Widgets that follow changes of the scaling factor register through this base.
class ScalingListener {
  public:
    ScalingListener();
    virtual ~ScalingListener();
    ScalingListener(const ScalingListener&) = delete;
    ScalingListener& operator=(const ScalingListener&) = delete;
    virtual void scaling_changed(double factor) = 0;
};

// Applies the scheme to a root window and its plain native children; may run repeatedly.
void install_theme(wxWindow* root);
// Whether install_theme has run on this root (shared with ManagedToplevel).
bool theme_installed(const wxWindow* root);

}  // namespace varnel::ui
