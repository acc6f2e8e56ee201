#pragma once
// Text helpers for file and member names: UTF-8 decoding, a case-insensitive form, and the
// quoted form used in messages. Pure functions: any thread.

#include <string>
#include <string_view>

namespace varnel::addons {

// Decodes one UTF-8 sequence at `i` (advancing it); false on malformed input.
bool next_code_point(std::string_view s, std::size_t& i, char32_t& cp);
void append_utf8(std::string& out, char32_t cp);
bool valid_utf8(std::string_view s);

// A case-insensitive form of a UTF-8 name (letters of the Latin, Greek and Cyrillic scripts and
// full-width Latin folded; other characters as they are).
std::string fold_case(std::string_view text);
// A name or part as shown in messages: single quotes, special characters escaped.
std::string quote_name(std::string_view text);
// The text without leading and trailing ASCII white space.
std::string trim(std::string_view text);

}  // namespace varnel::addons
