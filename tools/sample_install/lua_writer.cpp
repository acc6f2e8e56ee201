#include "sample_install/lua_writer.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace varnel::sample {

LuaValue::LuaValue(LuaTable t) : v(std::make_shared<LuaTable>(std::move(t))) {}

LuaTable& LuaTable::set(LuaKey key, LuaValue value) {
    for (auto& [k, v] : fields_) {
        if (k == key) {
            v = std::move(value);
            return *this;
        }
    }
    fields_.emplace_back(std::move(key), std::move(value));
    return *this;
}

LuaTable& LuaTable::push(LuaValue value) {
    positional_.push_back(std::move(value));
    return *this;
}

LuaTable* LuaTable::find_table(const LuaKey& key) {
    for (auto& [k, v] : fields_)
        if (k == key)
            if (auto* t = std::get_if<std::shared_ptr<LuaTable>>(&v.v)) return t->get();
    return nullptr;
}

std::string lua_string(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out += fmt::format("\\{:03d}", c);
                else
                    out += ch;
        }
    }
    return out + "\"";
}

namespace {

std::string number(double d) {
    if (!std::isfinite(d)) throw std::invalid_argument("saved variables hold finite numbers only");
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, end);
}

std::string key_text(const LuaKey& key) {
    if (const auto* i = std::get_if<std::int64_t>(&key)) return fmt::format("[{}]", *i);
    return "[" + lua_string(std::get<std::string>(key)) + "]";
}

void write_table(std::string& out, const LuaTable& table, int depth);

void write_value(std::string& out, const LuaValue& value, int depth) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                out += v ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                out += std::to_string(v);
            else if constexpr (std::is_same_v<T, double>)
                out += number(v);
            else if constexpr (std::is_same_v<T, std::string>)
                out += lua_string(v);
            else
                write_table(out, *v, depth);
        },
        value.v);
}

void write_table(std::string& out, const LuaTable& table, int depth) {
    out += "{\n";
    const std::string indent(static_cast<std::size_t>(depth + 1), '\t');
    std::size_t n = 0;
    for (const auto& value : table.positional()) {
        out += indent;
        write_value(out, value, depth + 1);
        out += fmt::format(", -- [{}]\n", ++n);
    }
    for (const auto& [key, value] : table.fields()) {
        out += indent + key_text(key) + " = ";
        write_value(out, value, depth + 1);
        out += ",\n";
    }
    out += std::string(static_cast<std::size_t>(depth), '\t') + "}";
}

}  // namespace

std::string write_saved_variable(std::string_view name, const LuaTable& table) {
    std::string out = "\n";
    out += name;
    out += " = ";
    write_table(out, table, 0);
    out += "\n";
    return out;
}

}  // namespace varnel::sample
