#pragma once
// Where the main window draws its header's parts and the login view, for desktop tests that
// find them in the screen's pixels and press them: positions in a window at `r` on the screen
// (scale 1: 10 px above the header, 18 px at its sides).

#include <array>
#include <cstdint>
#include <utility>

#include "support/x_session.h"

namespace varnel::test::main_window {

// The navigation bar's colours and its buttons' widths, left to right.
inline constexpr std::uint32_t kNavBackground = 0x152630;
inline constexpr std::uint32_t kNavSelected = 0x344f65;
inline constexpr std::uint32_t kNavOutline = 0x293e4b;
inline constexpr std::array kNavWidths = {104, 138, 104, 72, 72};

// The header's middle row on the screen.
inline int header_middle(const XSession::Rect& r) { return r.y + 10 + 22; }
// The header's "×" and "—" on the screen.
inline std::pair<int, int> close_button(const XSession::Rect& r) {
    return {r.x + r.width - 18 - 17, header_middle(r)};
}
inline std::pair<int, int> minimise_button(const XSession::Rect& r) {
    return {r.x + r.width - 18 - 34 - 4 - 17, header_middle(r)};
}
// A column of the signed-in header's account button (left of "—"), on the screen.
inline int account_button_x(const XSession::Rect& r) {
    return r.x + r.width - 18 - 34 - 4 - 34 - 12 - 20;
}

// The navigation bar's left edge (window-relative), 0 while the window shows no shell: its
// outline on the header's middle row, followed by the bar's own background.
int nav_left(XSession& x, const XSession::Rect& r);
// The middle of navigation button `page` (0 the first) of a bar whose left edge is `left`.
int nav_centre(int left, int page);

// The box of the window's pure white pixels, the login view's web page: left, top (both
// window-relative), width, height; all 0 when there are none.
std::array<int, 4> white_box(XSession& x, const XSession::Rect& r);

}  // namespace varnel::test::main_window
