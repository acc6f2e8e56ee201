#include "sync/extract.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

namespace varnel::sync {

namespace {

enum : std::uint8_t { kPlain, kOpen, kClose, kBreak, kCarriageReturn, kLeadC2, kLeadE2 };

constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> classes{};
    classes['{'] = kOpen;
    classes['}'] = kClose;
    for (unsigned char c : {'\n', '\v', '\f', '\x1c', '\x1d', '\x1e'}) classes[c] = kBreak;
    classes['\r'] = kCarriageReturn;
    classes[0xC2] = kLeadC2;  // U+0085 is C2 85
    classes[0xE2] = kLeadE2;  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9
    return classes;
}
constexpr auto kClasses = make_classes();

// Scans the line that begins at `at`, adding its "{" minus "}" to `count`; returns the offset
// just past its line break, or the end of the text.
std::size_t scan_line(std::string_view text, std::size_t at, long& count) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    while (at < n) {
        switch (kClasses[p[at]]) {
            case kPlain: ++at; break;
            case kOpen: ++count; ++at; break;
            case kClose: --count; ++at; break;
            case kBreak: return at + 1;
            case kCarriageReturn: return at + 1 < n && p[at + 1] == '\n' ? at + 2 : at + 1;
            case kLeadC2:
                if (at + 1 < n && p[at + 1] == 0x85) return at + 2;
                ++at;
                break;
            case kLeadE2:
                if (at + 2 < n && p[at + 1] == 0x80 && (p[at + 2] == 0xA8 || p[at + 2] == 0xA9))
                    return at + 3;
                ++at;
                break;
        }
    }
    return n;
}

// The offset where the line holding `at` begins.
std::size_t line_begin(std::string_view text, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t j = at; j > 0; --j) {
        unsigned char c = p[j - 1];
        if (kClasses[c] == kBreak || c == '\r') return j;
        if (c == 0x85 && j >= 2 && p[j - 2] == 0xC2) return j;
        if ((c == 0xA8 || c == 0xA9) && j >= 3 && p[j - 2] == 0x80 && p[j - 3] == 0xE2) return j;
    }
    return 0;
}

long brace_difference(std::string_view line) {
    long count = 0;
    for (char c : line) count += (c == '{') - (c == '}');
    return count;
}

// Whole sources are searched with a skipping searcher; short lines with a plain find.
std::size_t find_text(std::string_view text, std::string_view needle) {
    if (needle.empty()) return std::string_view::npos;
    if (text.size() < 4096) return text.find(needle);
    auto hit = std::search(text.begin(), text.end(),
                           std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
    return hit == text.end() ? std::string_view::npos
                             : static_cast<std::size_t>(hit - text.begin());
}

void append_lua_string_body(std::string& out, std::string_view value) {
    for (unsigned char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\%03u", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

}  // namespace

std::string start_text(std::string_view key) {
    std::string text;
    text.reserve(key.size() + 9);
    text += "[\"";
    text += key;
    text += "\"] = {";
    return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    long ignored = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = scan_line(text, at, ignored);
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

std::vector<std::string_view> GetCode(const std::vector<std::string_view>& lines,
                                      std::string_view start) {
    std::vector<std::string_view> block;
    bool extracting = false;
    long count = 0;
    for (std::string_view line : lines) {
        if (line.find(start) != std::string_view::npos) {
            extracting = true;
            block.push_back(line);
            count += brace_difference(line);
        } else if (extracting) {
            block.push_back(line);
            count += brace_difference(line);
            if (count == 0) break;
        }
    }
    return block;
}

Block find_block(std::string_view text, std::string_view start) {
    std::size_t hit = find_text(text, start);
    if (hit == std::string_view::npos) return {};
    std::size_t begin = line_begin(text, hit);
    long count = 0;
    std::size_t end = scan_line(text, begin, count);
    std::size_t last = begin;
    while (end < text.size()) {
        std::size_t next = scan_line(text, end, count);
        last = end;
        std::string_view line = text.substr(end, next - end);
        end = next;
        if (count == 0 && line.find(start) == std::string_view::npos) break;
    }
    return {text.substr(begin, end - begin), last - begin};
}

std::string account_data_text(std::string_view source, std::string_view account_name) {
    std::string out(kAccountFileHeader);
    out.reserve(source.size() + 1024);
    bool first = true;
    for (std::string_view key : EXTRACT_KEYS) {
        Block block = find_block(source, start_text(key));
        if (block.empty()) continue;
        if (!first) out += '\n';
        first = false;
        out += "table.insert(_CorvaneDB, {\n    ";
        if (key == "playerInfo") {
            out += block.text.substr(0, block.last_line);
            out += "[\"accountName\"]=\"";
            append_lua_string_body(out, account_name);
            out += "\",";
            out += block.text.substr(block.last_line);
        } else {
            out += block.text;
        }
        out += "})";
    }
    return out;
}

bool is_valid_utf8(std::string_view text, std::size_t* error_at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto fail = [&](std::size_t at) {
        if (error_at) *error_at = at;
        return false;
    };
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // no overlong forms
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        } else {
            return fail(i);
        }
        if (i + 1 >= n || p[i + 1] < low || p[i + 1] > high) return fail(i);
        for (std::size_t k = 2; k < length; ++k)
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return fail(i);
        i += length;
    }
    return true;
}

}  // namespace varnel::sync
