#pragma once
// The JSON form of a Lua value, for the support tool and for tests: a table is an array of
// [key, value] pairs in table order; floats carry 17 significant digits. Any thread.

#include <string>

#include "overview/lua_value.h"

namespace varnel::overview {

std::string lua_to_json(const LuaValue& value);
inline std::string lua_to_json(const LuaTable& table) {
    return lua_to_json(LuaValue::table_of(table.data()));
}

}  // namespace varnel::overview
