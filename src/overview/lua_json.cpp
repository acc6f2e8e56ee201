#include "overview/lua_json.h"

#include <vector>

#include <fmt/format.h>

namespace varnel::overview {

namespace {

void append_string(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{:04x}", c);
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void append_scalar(std::string& out, const LuaValue& v) {
    switch (v.kind()) {
        case LuaValue::Kind::String:
            append_string(out, v.as_string());
            break;
        case LuaValue::Kind::Integer:
            out += fmt::format("{}", v.as_integer());
            break;
        case LuaValue::Kind::Float:
            out += fmt::format("{:.17g}", v.as_float());
            break;
        case LuaValue::Kind::Boolean:
            out += v.as_boolean() ? "true" : "false";
            break;
        default:
            out += "null";
            break;
    }
}

}  // namespace

std::string lua_to_json(const LuaValue& root) {
    std::string out;
    // An explicit stack keeps deep documents off the call stack.
    struct Frame {
        const LuaEntry* next;
        const LuaEntry* end;
    };
    std::vector<Frame> stack;
    auto open = [&](const LuaValue& v) {
        if (!v.is_table()) {
            append_scalar(out, v);
            return;
        }
        out += '[';
        const LuaTable t = v.as_table();
        stack.push_back({t.begin(), t.end()});
    };
    open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.end) {
            out += ']';
            stack.pop_back();
            if (!stack.empty()) out += ']';
            continue;
        }
        const LuaEntry& e = *top.next++;
        // Separator before every pair but the first of its table.
        if (out.back() != '[') out += ',';
        out += '[';
        append_scalar(out, e.key);
        out += ',';
        if (e.value.is_table()) {
            open(e.value);
        } else {
            append_scalar(out, e.value);
            out += ']';
        }
    }
    return out;
}

}  // namespace varnel::overview
