#pragma once
// Text forms of Lua values used across the overview. Any thread.

#include <optional>
#include <string>

#include "overview/lua_value.h"

namespace varnel::overview {

// A number in decimal: integral values without a fraction, others in their shortest form.
std::string number_text(double value);
// Strings as they are, numbers by number_text, booleans as true/false; nothing for nil and
// tables.
std::optional<std::string> text_of(const LuaValue& value);

}  // namespace varnel::overview
