#pragma once
// Real wheel input for desktop tests: one notch towards the player (scrolling down), sent
// through the X server's test extension as button 5. False without a display.

namespace varnel::ui::test {

bool wheel_down();

}  // namespace varnel::ui::test
