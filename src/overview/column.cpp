#include "overview/column.h"

#include <fmt/format.h>

#include "overview/lua_text.h"

namespace varnel::overview {

std::string id_text(const ColumnId& id) {
    if (const auto* n = std::get_if<std::int64_t>(&id)) return fmt::format("{}", *n);
    return std::get<std::string>(id);
}

std::string column_title(const ColumnSpec& spec) {
    return spec.name ? *spec.name : id_text(spec.id);
}

SelectionKey raid_key(const ColumnSpec& spec) {
    return {spec.type.empty() ? "raid" : spec.type, spec.id, spec.num, spec.diff};
}

SelectionKey currency_key(const ColumnSpec& spec) {
    return {spec.type.empty() ? "currency" : spec.type, spec.id, 0, 0};
}

ColumnSpec column_from_lua(const LuaTable& entry) {
    ColumnSpec spec;
    if (const LuaValue type = entry.get("type"); type.is_string()) spec.type = type.as_string();
    const LuaValue id = entry.get("id");
    if (id.is_integer()) {
        spec.id = id.as_integer();
    } else if (auto text = text_of(id)) {
        spec.id = *text;
    }
    spec.num = numeric(entry.get("num"));
    spec.diff = numeric(entry.get("diff"));
    if (const LuaValue key = entry.get("key"); key.is_string()) spec.key = key.as_string();
    spec.name = text_of(entry.get("name"));
    return spec;
}

}  // namespace varnel::overview
