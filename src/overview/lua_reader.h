#pragma once
// Reader of the saved-variables file Corvane.lua: accepts exactly one assignment of a literal
// table to `Corvane` (tables, strings, numbers, booleans, nil) in one forward pass, and refuses
// everything else with LuaDataError. A reader is used by one thread and then dropped.
//
// Numbers: a decimal literal is converted to a double; an integral double in the signed 64-bit
// range becomes an integer, other doubles stay floats (so integral values beyond that range
// are held as floats). A hexadecimal literal is exact when it fits the signed 64-bit range and
// is otherwise held as the nearest double.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "overview/lua_value.h"

namespace varnel::overview {

// The one error kind of the reader; what() is the whole message shown to the player.
class LuaDataError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

inline constexpr int LUA_MAX_DEPTH = 128;
inline constexpr std::size_t LUA_MAX_VALUES = 2'000'000;

namespace detail {
class TableScratch;
}

class LuaReader {
  public:
    // `text` is UTF-8 (the caller has decoded and checked it); every leading U+FEFF is dropped
    // here. It must stay alive during read().
    explicit LuaReader(std::string_view text);
    // The same, but the reader owns the text: the document keeps it and stores its values in
    // the part already consumed, so that a large file's memory is mostly held once and
    // already paid for (the document grows into pages the text has faulted in).
    explicit LuaReader(std::string&& text);
    explicit LuaReader(const char* text) : LuaReader(std::string_view(text)) {}
    ~LuaReader();
    LuaReader(const LuaReader&) = delete;
    LuaReader& operator=(const LuaReader&) = delete;

    // The top-level table, or LuaDataError.
    LuaDocumentPtr read();

    // Values read so far and the deepest nesting reached (for the support tool's statistics).
    std::size_t values_read() const { return count_; }
    int deepest() const { return deepest_; }

  private:
    LuaValue read_value(int depth);
    LuaValue read_table(int depth);
    LuaValue read_string();
    bool read_number(LuaValue& out);
    // Skips spaces and comments; most calls find neither, and return at once.
    void skip();
    void skip_comments();
    [[noreturn]] void fail(std::string_view message) const;
    [[noreturn]] void fail_expected(std::string_view token) const;
    [[noreturn]] void fail_not_data() const;
    std::size_t char_position() const;
    std::string_view identifier_at(std::size_t at) const;
    void lend_consumed(std::size_t upto);

    std::string_view text_;
    std::string owned_;     // the text, when the reader owns it
    bool lend_ = false;     // lend consumed text of owned_ to the document's arena
    std::size_t lent_ = 0;  // the text before this offset may be overwritten
    std::size_t lent_chars_ = 0;
    std::size_t pos_ = 0;  // byte offset into text_
    std::size_t count_ = 0;
    int deepest_ = 0;
    LuaArena* arena_ = nullptr;
    std::vector<detail::TableScratch> scratch_;  // one per nesting depth, reused
    std::string escaped_;                        // bytes of a string with escapes
};

// A saved-variables file's bytes as they were read from disk, read the way the overview reads
// them: the UTF-8 check (LuaDataError "存档不是有效的 UTF-8 文本"), then an owning reader. `stats`,
// when given, receives the reader's counts.
struct LuaReadStats {
    std::size_t values = 0;
    int depth = 0;
};
LuaDocumentPtr read_saved_variables(std::string&& bytes, LuaReadStats* stats = nullptr);

// Decodes `bytes` as UTF-8, replacing every invalid sequence by U+FFFD.
std::string utf8_sanitize(std::string_view bytes);
// True when `bytes` is valid UTF-8.
bool utf8_valid(std::string_view bytes);
// The same, one character at a time (what utf8_valid does where the processor lacks SSSE3).
bool utf8_valid_bytewise(std::string_view bytes);

}  // namespace varnel::overview
