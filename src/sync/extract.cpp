#include "sync/extract.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VARNEL_SSE2 1
#endif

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

// The offset of the next byte at or after `at` that may matter to the block walk (a brace,
// a line-break byte, a lead byte of a multi-byte break, or another control character), or
// the end of the text. Sixteen bytes at a time where the processor allows.
std::size_t next_special(const unsigned char* p, std::size_t at, std::size_t n) {
#ifdef VARNEL_SSE2
    const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i e2 = _mm_set1_epi8(static_cast<char>(0xE2));
    const __m128i control = _mm_set1_epi8(0x1e), tab = _mm_set1_epi8('\t');
    for (; at + 16 <= n; at += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        __m128i low = _mm_andnot_si128(_mm_cmpeq_epi8(x, tab),
                                       _mm_cmpeq_epi8(_mm_max_epu8(x, control), control));
        __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(x, close)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, c2), _mm_cmpeq_epi8(x, e2)), low));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask) return at + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (at < n && kClasses[p[at]] == kPlain) ++at;
    return at;
}

// Scans the line that begins at `at`, adding its "{" minus "}" to `count`; returns the offset
// just past its line break, or the end of the text.
std::size_t scan_line(std::string_view text, std::size_t at, long& count) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    while ((at = next_special(p, at, n)) < n) {
        switch (kClasses[p[at]]) {
            case kPlain:
                ++at;
                break;
            case kOpen:
                ++count;
                ++at;
                break;
            case kClose:
                --count;
                ++at;
                break;
            case kBreak:
                return at + 1;
            case kCarriageReturn:
                return at + 1 < n && p[at + 1] == '\n' ? at + 2 : at + 1;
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

namespace {

// The offset of the next "{" or "}" at or after `at`, or the end of the text.
std::size_t next_brace(const unsigned char* p, std::size_t at, std::size_t n) {
#ifdef VARNEL_SSE2
    const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    for (; at + 16 <= n; at += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(x, close))));
        if (mask) return at + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (at < n && p[at] != '{' && p[at] != '}') ++at;
    return at;
}

// The offset where the line that ends at `end` (just past its break, or at the end of the
// text) begins.
std::size_t begin_of_line_ending_at(std::string_view text, std::size_t end) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t length = 0;
    if (end >= 1) {
        unsigned char c = p[end - 1];
        if (c == '\n')
            length = end >= 2 && p[end - 2] == '\r' ? 2 : 1;
        else if (kClasses[c] == kBreak || c == '\r')
            length = 1;
        else if (c == 0x85 && end >= 2 && p[end - 2] == 0xC2)
            length = 2;
        else if ((c == 0xA8 || c == 0xA9) && end >= 3 && p[end - 2] == 0x80 && p[end - 3] == 0xE2)
            length = 3;
    }
    return line_begin(text, end - length);
}

// The block whose start text begins at `hit`. Only a line at whose end the count is 0 can
// end the block, so while the count is not 0 the walk skips from brace to brace.
Block block_at(std::string_view text, std::string_view start, std::size_t hit) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const std::size_t begin = line_begin(text, hit);
    long count = 0;
    std::size_t at = scan_line(text, begin, count);  // the start line is never an end
    while (at < n) {
        if (count != 0) {
            std::size_t brace = next_brace(p, at, n);
            if (brace == n) break;
            count += p[brace] == '{' ? 1 : -1;
            at = brace + 1;
            if (count != 0) continue;
        }
        // The count is 0 here: the rest of this line decides.
        std::size_t line_end = scan_line(text, at, count);
        if (count == 0) {
            std::size_t line_start = line_begin(text, at);
            if (text.substr(line_start, line_end - line_start).find(start) ==
                std::string_view::npos)
                return {text.substr(begin, line_end - begin), line_start - begin};
        }
        at = line_end;
    }
    return {text.substr(begin), begin_of_line_ending_at(text, n) - begin};
}

// The first occurrence of every key's start text, found in one pass over the text: each
// `["` opens a candidate key, which counts when `"] = {` follows it. npos for a key that
// never occurs.
std::array<std::size_t, EXTRACT_KEYS.size()> find_starts(std::string_view text) {
    std::array<std::size_t, EXTRACT_KEYS.size()> found;
    found.fill(std::string_view::npos);
    std::size_t longest = 0;
    for (auto key : EXTRACT_KEYS) longest = std::max(longest, key.size());
    constexpr std::string_view kClose = "\"] = {";
    std::size_t missing = found.size();
    const char* data = text.data();
    const std::size_t n = text.size();
    for (std::size_t at = 0; missing > 0 && at + 1 < n;) {
        const void* bracket = std::memchr(data + at, '[', n - at);
        if (!bracket) break;
        std::size_t q = static_cast<std::size_t>(static_cast<const char*>(bracket) - data);
        at = q + 1;
        if (q + 1 >= n || data[q + 1] != '"') continue;
        std::size_t key_begin = q + 2;
        std::size_t limit = std::min(n - key_begin, longest + 1);
        const void* quote = std::memchr(data + key_begin, '"', limit);
        if (!quote) continue;
        std::size_t key_end = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
        if (text.compare(key_end, kClose.size(), kClose) != 0) continue;
        std::string_view key = text.substr(key_begin, key_end - key_begin);
        for (std::size_t k = 0; k < EXTRACT_KEYS.size(); ++k) {
            if (found[k] == std::string_view::npos && EXTRACT_KEYS[k] == key) {
                found[k] = q;
                --missing;
                break;
            }
        }
    }
    return found;
}

}  // namespace

Block find_block(std::string_view text, std::string_view start) {
    std::size_t hit = find_text(text, start);
    if (hit == std::string_view::npos) return {};
    return block_at(text, start, hit);
}

std::string account_data_text(std::string_view source, std::string_view account_name) {
    std::string out(kAccountFileHeader);
    out.reserve(source.size() + 1024);
    bool first = true;
    const auto starts = find_starts(source);
    for (std::size_t k = 0; k < EXTRACT_KEYS.size(); ++k) {
        if (starts[k] == std::string_view::npos) continue;
        std::string_view key = EXTRACT_KEYS[k];
        Block block = block_at(source, start_text(key), starts[k]);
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
