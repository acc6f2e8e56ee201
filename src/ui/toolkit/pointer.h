#pragma once
// Pointer handling shared by the drawn widgets. Interface thread only.

#include <functional>

class wxWindow;

namespace varnel::ui {

// Keeps `hovered` true while the pointer is over `widget`, repainting it on each change.
// Other handlers of the events still run.
void track_hover(wxWindow* widget, bool& hovered);

// Runs `action` after a left click released inside the enabled `widget`, once the mouse event
// is done with it (so the action may destroy the widget).
void on_click(wxWindow* widget, std::function<void()> action);

}  // namespace varnel::ui
