#include "ui/toolkit/options.h"

#include "ui/toolkit/theme.h"

namespace varnel::ui {
namespace {

bool same_colour(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return false;
    const wxColour ca = colour(*a), cb = colour(*b);
    if (ca.IsOk() && cb.IsOk()) return ca == cb;
    return *a == *b;
}

}  // namespace

Options changed_options(const Configurable& widget, Options wanted) {
    const Options now = widget.current_options();
    if (wanted.text && now.text && *wanted.text == *now.text) wanted.text.reset();
    if (same_colour(wanted.foreground, now.foreground)) wanted.foreground.reset();
    if (same_colour(wanted.fill, now.fill)) wanted.fill.reset();
    if (same_colour(wanted.border, now.border)) wanted.border.reset();
    if (wanted.state && now.state && *wanted.state == *now.state) wanted.state.reset();
    return wanted;
}

}  // namespace varnel::ui
