#include "overview/lua_text.h"

#include <cmath>

#include <fmt/format.h>

namespace varnel::overview {

std::string number_text(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e16) {
        return fmt::format("{}", static_cast<long long>(value));
    }
    return fmt::format("{}", value);
}

std::optional<std::string> text_of(const LuaValue& value) {
    switch (value.kind()) {
        case LuaValue::Kind::String:
            return std::string(value.as_string());
        case LuaValue::Kind::Integer:
            return fmt::format("{}", value.as_integer());
        case LuaValue::Kind::Float:
            return number_text(value.as_float());
        case LuaValue::Kind::Boolean:
            return value.as_boolean() ? "true" : "false";
        default:
            return std::nullopt;
    }
}

}  // namespace varnel::overview
