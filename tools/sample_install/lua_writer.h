#pragma once
// Lua tables written in the game's own saved-variables layout: tab indentation, one
// `["key"] = value,` line per field, positional entries followed by `-- [n]`, strings
// escaped the way the game escapes them. Plain values; any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace varnel::sample {

class LuaTable;

struct LuaValue {
    std::variant<bool, std::int64_t, double, std::string, std::shared_ptr<LuaTable>> v;

    LuaValue(bool b) : v(b) {}
    LuaValue(int i) : v(std::int64_t{i}) {}
    LuaValue(std::int64_t i) : v(i) {}
    LuaValue(double d) : v(d) {}
    LuaValue(const char* s) : v(std::string(s)) {}
    LuaValue(std::string s) : v(std::move(s)) {}
    LuaValue(LuaTable t);
};

using LuaKey = std::variant<std::int64_t, std::string>;

class LuaTable {
  public:
    // A keyed field, kept in the order set (setting a key again replaces its value in place).
    LuaTable& set(LuaKey key, LuaValue value);
    // The next positional entry (1, 2, ...).
    LuaTable& push(LuaValue value);
    LuaTable* find_table(const LuaKey& key);  // a keyed field holding a table, or nullptr

    const std::vector<LuaValue>& positional() const { return positional_; }
    const std::vector<std::pair<LuaKey, LuaValue>>& fields() const { return fields_; }

  private:
    std::vector<LuaValue> positional_;
    std::vector<std::pair<LuaKey, LuaValue>> fields_;
};

// "\n<name> = {\n...}\n", as the game writes one saved variable.
std::string write_saved_variable(std::string_view name, const LuaTable& table);
// A string literal in the game's escaping.
std::string lua_string(std::string_view text);

}  // namespace varnel::sample
