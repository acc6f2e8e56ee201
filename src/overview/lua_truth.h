#pragma once
// How the overview reads flags and presence out of saved variables. Any thread.

#include "overview/lua_value.h"

namespace varnel::overview {

// Lua-style truth of "has something": not nil, false, zero, an empty text or an empty table.
inline bool truthy(const LuaValue& v) {
    switch (v.kind()) {
        case LuaValue::Kind::Nil:
            return false;
        case LuaValue::Kind::Boolean:
            return v.as_boolean();
        case LuaValue::Kind::Integer:
            return v.as_integer() != 0;
        case LuaValue::Kind::Float:
            return v.as_float() != 0;
        case LuaValue::Kind::String:
            return !v.as_string().empty();
        case LuaValue::Kind::Table:
            return !v.as_table().empty();
    }
    return false;
}

// A flag written as true or as the number 1.
inline bool is_one(const LuaValue& v) { return v.is_true() || (v.is_number() && numeric(v) == 1); }

}  // namespace varnel::overview
