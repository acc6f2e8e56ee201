#pragma once
// Reconfiguring a widget applies only the values that differ from what it shows, because every
// applied change redraws it and several views reconfigure on a 250 ms timer.
// Interface thread only.

#include <wx/string.h>

#include <optional>
#include <string>

namespace varnel::ui {

enum class State { normal, disabled, readonly };

struct Options {
    std::optional<wxString> text;
    std::optional<std::string> foreground;  // text colour; colour words pass through `color`
    std::optional<std::string> fill;
    std::optional<std::string> border;  // an empty text: no outline
    std::optional<State> state;

    bool empty() const { return !text && !foreground && !fill && !border && !state; }
};

// Implemented by every widget that can be reconfigured.
class Configurable {
  public:
    virtual ~Configurable() = default;
    // The widget's current values (colours as "#rrggbb").
    virtual Options current_options() const = 0;
};

// A copy of `wanted` without the values that equal the widget's current ones. Colours compare
// after `color` and parsing, so "green" equals "#71E697".
Options changed_options(const Configurable& widget, Options wanted);

}  // namespace varnel::ui
