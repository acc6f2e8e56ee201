#pragma once
// Column descriptions of the two overview tables and their selection keys. Plain values; any
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "overview/lua_value.h"

namespace varnel::overview {

// A column's id: an integer (instance, faction, spell, skill line, currency) or a text key.
using ColumnId = std::variant<std::int64_t, std::string>;

struct ColumnSpec {
    std::string type;  // empty when absent: `raid` in the raid table, `currency` below
    ColumnId id = std::int64_t{0};
    double num = 0;   // group size; 0 for any
    double diff = 0;  // difficulty; 0 for any
    std::string key;  // catalogue key, empty when absent
    std::optional<std::string> name;

    bool operator==(const ColumnSpec&) const = default;
};

// The text form of an id: decimal for integers.
std::string id_text(const ColumnId& id);
// The header text: the name, or the id as text.
std::string column_title(const ColumnSpec& spec);

// Selection key: (type, id, num, diff) in the raid table, (type, id) in the currency table
// (num and diff stay 0 there).
struct SelectionKey {
    std::string type;
    ColumnId id;
    double num = 0;
    double diff = 0;
    auto operator<=>(const SelectionKey&) const = default;
};

SelectionKey raid_key(const ColumnSpec& spec);
SelectionKey currency_key(const ColumnSpec& spec);

// A column description as the add-on writes it into desktopOverview (id already checked to be
// an integer by the caller).
ColumnSpec column_from_lua(const LuaTable& entry);

}  // namespace varnel::overview
