#include "overview/lua_reader.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VARNEL_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#define VARNEL_SSSE3_WHEN_PRESENT 1  // chosen at run time
#endif

#include "overview/lua_table_scratch.h"

namespace varnel::overview {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Consumed text is lent to the document in steps of at least this size.
constexpr std::size_t kLendStep = 16 << 10;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident(char c) { return is_ident_start(c) || is_digit(c); }
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Length of the UTF-8 sequence at `s`; `valid` false means the first `len` bytes are the
// largest invalid prefix, to be replaced by one U+FFFD.
std::size_t utf8_step(const unsigned char* s, std::size_t n, bool& valid) {
    const unsigned char b = s[0];
    valid = true;
    if (b < 0x80) return 1;
    unsigned char lo = 0x80, hi = 0xBF;
    std::size_t need;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        valid = false;
        return 1;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char lower = i == 1 ? lo : 0x80;
        const unsigned char upper = i == 1 ? hi : 0xBF;
        if (i >= n || s[i] < lower || s[i] > upper) {
            valid = false;
            return i;
        }
    }
    return need + 1;
}

constexpr double kTwo63 = 9223372036854775808.0;

// Offset of the first quote, backslash, line feed or carriage return at or after `p` (the
// bytes that end the plain part of a string), or `n` when there is none.
std::size_t find_string_stop(const char* s, std::size_t p, std::size_t n, char quote) {
#ifdef VARNEL_SSE2
    const __m128i q = _mm_set1_epi8(quote);
    const __m128i bs = _mm_set1_epi8('\\');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; p + 16 <= n; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, bs)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return p + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#endif
    for (; p < n; ++p) {
        const char c = s[p];
        if (c == quote || c == '\\' || c == '\n' || c == '\r') return p;
    }
    return n;
}

// Offset of the first byte at or after `p` that is not a space, tab, line feed, carriage return,
// form feed or vertical tab (9 to 13 and 32), or `n`.
std::size_t skip_spaces(const char* s, std::size_t p, std::size_t n) {
#ifdef VARNEL_SSE2
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i four = _mm_set1_epi8(4);
    const __m128i space = _mm_set1_epi8(' ');
    for (; p + 16 <= n; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        const __m128i shifted = _mm_sub_epi8(v, nine);
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, four), shifted);
        const auto spaces = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(v, space))));
        if (spaces != 0xFFFF) return p + static_cast<std::size_t>(std::countr_one(spaces));
    }
#endif
    while (p < n && is_space(s[p])) ++p;
    return p;
}

// Offset of the first byte at or after `p` with its top bit set, or `n`.
std::size_t skip_ascii(const unsigned char* s, std::size_t p, std::size_t n) {
#ifdef VARNEL_SSE2
    for (; p + 16 <= n; p += 16) {
        const int mask =
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p)));
        if (mask != 0)
            return p + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#else
    for (; p + 8 <= n; p += 8) {
        std::uint64_t x;
        std::memcpy(&x, s + p, 8);
        x &= 0x8080808080808080ULL;
        if (x != 0) return p + static_cast<std::size_t>(std::countr_zero(x) / 8);  // little-endian
    }
#endif
    while (p < n && s[p] < 0x80) ++p;
    return p;
}

// Characters in UTF-8 text: every byte that does not continue a sequence (10xxxxxx).
std::size_t count_chars(std::string_view text) {
    std::size_t continuation = 0;
    std::size_t i = 0;
#ifdef VARNEL_SSE2
    // Continuation bytes are the signed bytes below -64; count them per lane in blocks of at
    // most 255 vectors, then add the lanes up.
    const __m128i below = _mm_set1_epi8(-64);
    while (i + 16 <= text.size()) {
        __m128i counts = _mm_setzero_si128();
        for (int k = 0; k < 255 && i + 16 <= text.size(); ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            counts = _mm_sub_epi8(counts, _mm_cmplt_epi8(v, below));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        continuation += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                        static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        // One bit per continuation byte, at the bottom of its byte; the multiply sums them.
        const std::uint64_t marks = ((x & ~(x << 1)) >> 7) & 0x0101010101010101ULL;
        continuation += static_cast<std::size_t>((marks * 0x0101010101010101ULL) >> 56);
    }
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++continuation;
    }
    return text.size() - continuation;
}

// The integer when the double is integral and in range, else the float.
LuaValue from_double(double d) {
    if (d == std::trunc(d) && d >= -kTwo63 && d < kTwo63) {
        return LuaValue::integer(static_cast<std::int64_t>(d));
    }
    return LuaValue::floating(d);
}

#ifdef VARNEL_SSSE3_WHEN_PRESENT
// The UTF-8 check sixteen bytes at a time, by table lookups (the method of Keiser and Lemire):
// every byte with the byte before it is classified by the high and low half of the first and
// the high half of the second; each error sets a bit in all three. Continuation bytes that a
// lead two or three bytes earlier asks for carry the one bit that must then be set.
constexpr std::uint8_t kTooShort = 1 << 0;  // a lead not followed by a continuation
constexpr std::uint8_t kTooLong = 1 << 1;   // ASCII followed by a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;
constexpr std::uint8_t kTooLarge = 1 << 3;  // above U+10FFFF
constexpr std::uint8_t kSurrogate = 1 << 4;
constexpr std::uint8_t kOverlong2 = 1 << 5;
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;
constexpr std::uint8_t kTwoConts = 1 << 7;
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

alignas(16) constexpr std::uint8_t kFirstHigh[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
alignas(16) constexpr std::uint8_t kFirstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                                    kCarry | kOverlong2,
                                                    kCarry,
                                                    kCarry,
                                                    kCarry | kTooLarge,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                                    kCarry | kTooLarge | kTooLarge1000,
                                                    kCarry | kTooLarge | kTooLarge1000};
alignas(16) constexpr std::uint8_t kSecondHigh[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort};
// A block ending in these bytes leaves a sequence open: at least 0xF0, 0xE0, 0xC0 at the end.
alignas(16) constexpr std::uint8_t kOpenAtEnd[16] = {255, 255, 255, 255, 255, 255,  255,  255,
                                                     255, 255, 255, 255, 255, 0xEF, 0xDF, 0xBF};

__attribute__((target("ssse3"))) __m128i utf8_block_errors(__m128i input, __m128i previous) {
    const auto table = [](const std::uint8_t* t) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    };
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i first_high =
        _mm_shuffle_epi8(table(kFirstHigh), _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble));
    const __m128i first_low = _mm_shuffle_epi8(table(kFirstLow), _mm_and_si128(prev1, nibble));
    const __m128i second_high =
        _mm_shuffle_epi8(table(kSecondHigh), _mm_and_si128(_mm_srli_epi16(input, 4), nibble));
    const __m128i special = _mm_and_si128(_mm_and_si128(first_high, first_low), second_high);
    // Third bytes (two after a lead of 0xE0 or more) and fourth bytes (three after 0xF0 or more).
    const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
    const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
    const __m128i must_continue =
        _mm_or_si128(_mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                     _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80))));
    return _mm_xor_si128(_mm_and_si128(must_continue, _mm_set1_epi8(static_cast<char>(0x80))),
                         special);
}

struct Utf8Blocks {
    __m128i previous = _mm_setzero_si128();
    __m128i errors = _mm_setzero_si128();
    __m128i open = _mm_setzero_si128();  // bytes of a sequence the last block left open

    __attribute__((target("ssse3"))) void add(__m128i input) {
        if (_mm_movemask_epi8(input) == 0) {
            errors = _mm_or_si128(errors, open);  // ASCII where a continuation was due
        } else {
            errors = _mm_or_si128(errors, utf8_block_errors(input, previous));
            open =
                _mm_subs_epu8(input, _mm_load_si128(reinterpret_cast<const __m128i*>(kOpenAtEnd)));
        }
        previous = input;
    }
    bool clean() const {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
    }
};

__attribute__((target("ssse3"))) bool utf8_valid_ssse3(const unsigned char* s, std::size_t n) {
    Utf8Blocks blocks;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        blocks.add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        // Now and then, so that a long invalid text is refused soon.
        if ((i & 0xFFF) == 0 && !blocks.clean()) return false;
    }
    if (i < n) {
        alignas(16) unsigned char tail[16] = {};
        std::memcpy(tail, s + i, n - i);
        blocks.add(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)));
    }
    blocks.errors = _mm_or_si128(blocks.errors, blocks.open);  // the text ended inside one
    return blocks.clean();
}
#endif

bool utf8_valid_bytewise(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    auto cont = [&](std::size_t at) { return (s[at] & 0xC0) == 0x80; };
    while (i < n) {
        i = skip_ascii(s, i, n);
        // A run of multi-byte characters, checked one by one; ASCII ends the run.
        while (i < n) {
            const unsigned char c = s[i];
            if (c < 0x80) break;
            if (c >= 0xE1 && c <= 0xEC && i + 2 < n && cont(i + 1) && cont(i + 2)) {
                i += 3;  // the common case in Chinese text
            } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && cont(i + 1)) {
                i += 2;
            } else {
                bool valid;
                const std::size_t len = utf8_step(s + i, n - i, valid);
                if (!valid) return false;
                i += len;
            }
        }
    }
    return true;
}

}  // namespace

std::string utf8_sanitize(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        bool valid;
        const std::size_t len = utf8_step(s + i, bytes.size() - i, valid);
        if (valid) {
            out.append(bytes.data() + i, len);
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += len;
    }
    return out;
}

bool utf8_valid(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
#ifdef VARNEL_SSSE3_WHEN_PRESENT
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) return utf8_valid_ssse3(s, bytes.size());
#endif
    return utf8_valid_bytewise(s, bytes.size());
}

bool utf8_valid_bytewise(std::string_view bytes) {
    return utf8_valid_bytewise(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

LuaDocumentPtr read_saved_variables(std::string&& bytes, LuaReadStats* stats) {
    std::string_view text = bytes;
    while (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    if (!utf8_valid(text)) throw LuaDataError("存档不是有效的 UTF-8 文本");
    LuaReader reader(std::move(bytes));
    LuaDocumentPtr doc = reader.read();
    if (stats) *stats = {reader.values_read(), reader.deepest()};
    return doc;
}

LuaReader::LuaReader(std::string_view text) : text_(text), scratch_(LUA_MAX_DEPTH + 2) {
    while (text_.substr(0, kBom.size()) == kBom) text_.remove_prefix(kBom.size());
}

LuaReader::LuaReader(std::string&& text)
    : owned_(std::move(text)), lend_(true), scratch_(LUA_MAX_DEPTH + 2) {
    text_ = owned_;
    while (text_.substr(0, kBom.size()) == kBom) text_.remove_prefix(kBom.size());
}

void LuaReader::lend_consumed(std::size_t upto) {
    if (!lend_ || upto < lent_ + kLendStep) return;
    // Positions in messages count the characters of the text, so count them before it goes.
    lent_chars_ += count_chars(text_.substr(lent_, upto - lent_));
    arena_->adopt(const_cast<char*>(text_.data()) + lent_, upto - lent_);
    lent_ = upto;
}

LuaReader::~LuaReader() = default;

std::size_t LuaReader::char_position() const {
    // Positions count characters: every byte that does not continue a sequence.
    return lent_chars_ + count_chars(text_.substr(lent_, pos_ - lent_));
}

void LuaReader::fail(std::string_view message) const { throw LuaDataError(std::string(message)); }

void LuaReader::fail_expected(std::string_view token) const {
    throw LuaDataError(fmt::format("存档格式错误：位置 {} 需要 {}", char_position(), token));
}

void LuaReader::fail_not_data() const {
    throw LuaDataError(fmt::format("存档含非数据表达式：位置 {}", char_position()));
}

std::string_view LuaReader::identifier_at(std::size_t at) const {
    if (at >= text_.size() || !is_ident_start(text_[at])) return {};
    std::size_t end = at + 1;
    while (end < text_.size() && is_ident(text_[end])) ++end;
    return text_.substr(at, end - at);
}

inline void LuaReader::skip() {
    const std::size_t n = text_.size();
    if (pos_<n&& static_cast<unsigned char>(text_[pos_])> ' ' && text_[pos_] != '-') return;
    pos_ = skip_spaces(text_.data(), pos_, n);
    if (pos_ + 1 < n && text_[pos_] == '-' && text_[pos_ + 1] == '-') skip_comments();
}

void LuaReader::skip_comments() {
    const std::size_t n = text_.size();
    while (pos_ + 1 < n && text_[pos_] == '-' && text_[pos_ + 1] == '-') {
        pos_ += 2;
        // A long comment opener is looked for only within the next 32 characters.
        if (pos_ < n && text_[pos_] == '[') {
            std::size_t q = pos_ + 1;
            while (q < n && text_[q] == '=' && q - pos_ < 32) ++q;
            const std::size_t equals = q - pos_ - 1;
            if (q < n && text_[q] == '[' && q - pos_ < 32) {
                std::string closer = "]" + std::string(equals, '=') + "]";
                const std::size_t end = text_.find(closer, q + 1);
                if (end == std::string_view::npos) fail("注释未闭合");
                pos_ = end + closer.size();
                pos_ = skip_spaces(text_.data(), pos_, n);
                continue;
            }
        }
        const std::size_t lf = text_.find('\n', pos_);
        pos_ = lf == std::string_view::npos ? n : skip_spaces(text_.data(), lf + 1, n);
    }
}

LuaDocumentPtr LuaReader::read() {
    auto doc = std::make_shared<LuaDocument>();
    arena_ = &doc->arena_;
    pos_ = 0;
    lent_ = 0;
    lent_chars_ = 0;
    count_ = 0;
    deepest_ = 0;
    skip();
    if (identifier_at(pos_) != "Corvane") fail("缺少 Corvane 数据表");
    pos_ += 7;
    skip();
    if (pos_ >= text_.size() || text_[pos_] != '=') fail_expected("=");
    ++pos_;
    const LuaValue value = read_value(0);
    skip();
    if (pos_ < text_.size() && text_[pos_] == ';') ++pos_;
    skip();
    if (pos_ != text_.size() || !value.is_table()) fail("存档包含额外代码或不是数据表");
    doc->root_ = value.as_table();
    arena_ = nullptr;
    if (lend_) {
        // Read once: the document keeps the text only when it holds values.
        if (lent_ > 0) doc->text_ = std::move(owned_);
        std::string().swap(owned_);
        text_ = {};
        lend_ = false;
    }
    return doc;
}

LuaValue LuaReader::read_value(int depth) {
    skip();
    ++count_;
    if (depth > LUA_MAX_DEPTH || count_ > LUA_MAX_VALUES) fail("存档嵌套或数据量过大");
    if (depth > deepest_) deepest_ = depth;
    if (pos_ >= text_.size()) fail("存档尚未写完");
    const char c = text_[pos_];
    if (c == '"' || c == '\'') return read_string();
    if (c == '{') return read_table(depth);
    LuaValue number;
    if (c == '-') {
        ++pos_;
        skip();
        if (!read_number(number)) fail("无效数字");
        if (number.is_integer()) {
            // The literal is never negative, so only its negation can overflow; it cannot.
            return LuaValue::integer(-number.as_integer());
        }
        const double negated = -number.as_float();
        return negated == -kTwo63 ? LuaValue::integer(std::numeric_limits<std::int64_t>::min())
                                  : LuaValue::floating(negated);
    }
    if (read_number(number)) return number;
    const std::string_view word = identifier_at(pos_);
    if (word == "true" || word == "false") {
        pos_ += word.size();
        return LuaValue::boolean(word == "true");
    }
    if (word == "nil") {
        pos_ += word.size();
        return {};
    }
    fail_not_data();
}

bool LuaReader::read_number(LuaValue& out) {
    const std::size_t n = text_.size();
    const std::size_t start = pos_;
    if (start >= n) return false;
    if (start + 2 < n && text_[start] == '0' && (text_[start + 1] | 0x20) == 'x' &&
        is_hex(text_[start + 2])) {
        std::size_t p = start + 2;
        std::uint64_t exact = 0;
        double approx = 0;
        bool fits = true;
        for (; p < n && is_hex(text_[p]); ++p) {
            const int d = hex_value(text_[p]);
            if (fits && exact > (std::numeric_limits<std::uint64_t>::max() >> 4)) fits = false;
            exact = (exact << 4) | static_cast<std::uint64_t>(d);
            approx = approx * 16 + d;
        }
        pos_ = p;
        if (fits && exact <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            out = LuaValue::integer(static_cast<std::int64_t>(exact));
            return true;
        }
        if (!std::isfinite(approx)) fail("无效数字");
        out = LuaValue::floating(fits ? static_cast<double>(exact) : approx);
        return true;
    }
    std::size_t p = start;
    while (p < n && is_digit(text_[p])) ++p;
    const std::size_t int_digits = p - start;
    bool plain = true;
    if (int_digits > 0) {
        if (p < n && text_[p] == '.') {
            plain = false;
            ++p;
            while (p < n && is_digit(text_[p])) ++p;
        }
    } else {
        if (p + 1 < n && text_[p] == '.' && is_digit(text_[p + 1])) {
            plain = false;
            p += 2;
            while (p < n && is_digit(text_[p])) ++p;
        } else {
            return false;
        }
    }
    if (p < n && (text_[p] | 0x20) == 'e') {
        std::size_t q = p + 1;
        if (q < n && (text_[q] == '+' || text_[q] == '-')) ++q;
        if (q < n && is_digit(text_[q])) {
            plain = false;
            while (q < n && is_digit(text_[q])) ++q;
            p = q;
        }
    }
    pos_ = p;
    const char* first = text_.data() + start;
    const char* last = text_.data() + p;
    // Up to 15 digits an integer is exact as a double, so it can be taken directly.
    if (plain && int_digits <= 15) {
        std::int64_t v = 0;
        for (const char* c = first; c != last; ++c) v = v * 10 + (*c - '0');
        out = LuaValue::integer(v);
        return true;
    }
    double d = 0;
    const auto result = std::from_chars(first, last, d, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the decimal magnitude of the literal.
        std::string_view lit(first, static_cast<std::size_t>(last - first));
        long long magnitude = 0;
        std::size_t i = 0;
        while (i < lit.size() && lit[i] == '0') ++i;
        bool seen_nonzero_int = false;
        for (; i < lit.size() && is_digit(lit[i]); ++i) {
            ++magnitude;
            seen_nonzero_int = true;
        }
        if (!seen_nonzero_int && i < lit.size() && lit[i] == '.') {
            for (++i; i < lit.size() && lit[i] == '0'; ++i) --magnitude;
        }
        const std::size_t e = lit.find_first_of("eE");
        if (e != std::string_view::npos) {
            std::size_t k = e + 1;
            const bool negative = lit[k] == '-';
            if (lit[k] == '+' || lit[k] == '-') ++k;
            long long exponent = 0;
            for (; k < lit.size() && exponent < 1'000'000'000; ++k) {
                exponent = exponent * 10 + (lit[k] - '0');
            }
            magnitude += negative ? -exponent : exponent;
        }
        if (magnitude > 0) fail("无效数字");
        d = 0;
    } else if (result.ec != std::errc() || result.ptr != last || !std::isfinite(d)) {
        fail("无效数字");
    }
    out = from_double(d);
    return true;
}

LuaValue LuaReader::read_string() {
    const char quote = text_[pos_++];
    const std::size_t n = text_.size();
    const std::size_t start = pos_;
    // Fast path: no escape before the closing quote.
    std::size_t p = find_string_stop(text_.data(), start, n, quote);
    if (p >= n || text_[p] == '\n' || text_[p] == '\r') {
        pos_ = p;
        fail("字符串未闭合");
    }
    std::string_view content;
    if (text_[p] == quote) {
        content = text_.substr(start, p - start);
        pos_ = p + 1;
    } else {
        escaped_.assign(text_.data() + start, p - start);
        // The text itself is UTF-8 (the caller checked it); only a decimal escape can add a
        // byte that breaks it.
        bool escaped_high = false;
        for (;;) {
            if (p >= n) {
                pos_ = p;
                fail("字符串未闭合");
            }
            const char c = text_[p];
            if (c == quote) break;
            if (c == '\n' || c == '\r') {
                pos_ = p;
                fail("字符串未闭合");
            }
            if (c != '\\') {
                // The plain run up to the next escape or the end, in one piece.
                const std::size_t stop = find_string_stop(text_.data(), p, n, quote);
                escaped_.append(text_.data() + p, stop - p);
                p = stop;
                continue;
            }
            ++p;
            if (p >= n) {
                pos_ = p;
                fail("字符串未闭合");
            }
            const char e = text_[p];
            switch (e) {
                case 'a':
                    escaped_ += '\a';
                    ++p;
                    break;
                case 'b':
                    escaped_ += '\b';
                    ++p;
                    break;
                case 'f':
                    escaped_ += '\f';
                    ++p;
                    break;
                case 'n':
                    escaped_ += '\n';
                    ++p;
                    break;
                case 'r':
                    escaped_ += '\r';
                    ++p;
                    break;
                case 't':
                    escaped_ += '\t';
                    ++p;
                    break;
                case 'v':
                    escaped_ += '\v';
                    ++p;
                    break;
                case '\\':
                case '"':
                case '\'':
                    escaped_ += e;
                    ++p;
                    break;
                case '\n':
                    escaped_ += '\n';
                    ++p;
                    break;
                case '\r':
                    escaped_ += '\n';
                    ++p;
                    if (p < n && text_[p] == '\n') ++p;
                    break;
                default: {
                    if (!is_digit(e)) {
                        pos_ = p;
                        fail("不支持的字符串转义");
                    }
                    int v = 0;
                    for (int k = 0; k < 3 && p < n && is_digit(text_[p]); ++k, ++p) {
                        v = v * 10 + (text_[p] - '0');
                    }
                    if (v > 255) {
                        pos_ = p;
                        fail("无效字符串转义");
                    }
                    escaped_ += static_cast<char>(v);
                    escaped_high |= v >= 0x80;
                }
            }
        }
        pos_ = p + 1;
        if (escaped_high && !utf8_valid(escaped_)) escaped_ = utf8_sanitize(escaped_);
        content = escaped_;
    }
    if (content.size() <= 15) {
        if (content.data() == text_.data() + start && start + 16 <= n) {
            return LuaValue::short_string_at(content.data(), content.size());
        }
        return LuaValue::string_view_of(content);
    }
    lend_consumed(start - 1);  // up to the opening quote
    auto* copy = static_cast<char*>(arena_->allocate(content.size(), 1));
    std::memcpy(copy, content.data(), content.size());
    return LuaValue::string_view_of({copy, content.size()});
}

LuaValue LuaReader::read_table(int depth) {
    ++pos_;  // '{'
    scratch_[depth].clear();
    std::int64_t positional = 1;
    const std::size_t n = text_.size();
    for (;;) {
        skip();
        if (pos_ < n && text_[pos_] == '}') break;
        LuaValue key;
        LuaValue value;
        if (pos_ < n && text_[pos_] == '[') {
            ++pos_;
            key = read_value(depth + 1);
            if (key.is_table() || key.is_boolean() || key.is_nil()) fail("无效表键");
            skip();
            if (pos_ >= n || text_[pos_] != ']') fail_expected("]");
            ++pos_;
            skip();
            if (pos_ >= n || text_[pos_] != '=') fail_expected("=");
            ++pos_;
            value = read_value(depth + 1);
        } else {
            const std::string_view word = identifier_at(pos_);
            bool named = false;
            if (!word.empty()) {
                const std::size_t at = pos_;
                pos_ += word.size();
                skip();
                if (pos_ < n && text_[pos_] == '=') {
                    ++pos_;
                    named = true;
                    key = LuaValue::string_view_of(word);
                    if (word.size() > 15) {
                        lend_consumed(at);
                        auto* copy = static_cast<char*>(arena_->allocate(word.size(), 1));
                        std::memcpy(copy, word.data(), word.size());
                        key = LuaValue::string_view_of({copy, word.size()});
                    }
                    value = read_value(depth + 1);
                } else {
                    pos_ = at;
                }
            }
            if (!named) {
                value = read_value(depth + 1);
                key = LuaValue::integer(positional++);
            }
        }
        scratch_[depth].set(key, value);
        skip();
        if (pos_ < n && (text_[pos_] == ',' || text_[pos_] == ';')) {
            ++pos_;
            continue;
        }
        if (pos_ >= n || text_[pos_] != '}') fail_expected("}");
        break;
    }
    lend_consumed(pos_);
    ++pos_;  // '}'
    return LuaValue::table_of(scratch_[depth].finish(*arena_));
}

}  // namespace varnel::overview
