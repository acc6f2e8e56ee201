#pragma once
// The colours a controller may ask for, as theme roles: the core picks the role, the window
// maps it to the theme's colour. Any thread.

#include <string_view>

namespace varnel::shell {

enum class Tone { fg, muted, success, warning, error, accent };

// The legacy colour words: "green" success, "red" error, "orange" warning, "blue" accent,
// "black" muted; anything else is the plain foreground.
constexpr Tone tone_of(std::string_view word) {
    if (word == "green") return Tone::success;
    if (word == "red") return Tone::error;
    if (word == "orange") return Tone::warning;
    if (word == "blue") return Tone::accent;
    if (word == "black") return Tone::muted;
    return Tone::fg;
}

}  // namespace varnel::shell
