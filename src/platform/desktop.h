#pragma once
// Top-level windows of other processes: finding the visible ones and bringing one to the front.
// Linux: the X server named by DISPLAY (windows carrying _NET_WM_PID); Windows: the window and
// input services. Any thread; each call opens and closes its own connection.

#include <cstdint>
#include <system_error>
#include <vector>

namespace varnel::platform {

using WindowId = std::uint64_t;

// Visible top-level windows whose owner is process `pid`, in stacking order: mapped ones, and
// minimised ones (on the task bar, not hidden to the tray).
// Sets `ec` when the desktop cannot be reached.
std::vector<WindowId> visible_top_level_windows(std::int64_t pid, std::error_code& ec);

// Restores the window and makes it the active, focused one. False when that failed.
bool bring_window_to_front(WindowId window);

}  // namespace varnel::platform
