#pragma once
// The text side of the sync: cutting the top-level blocks out of a Corvane.lua text and
// composing an account data file from them. Pure functions; any thread.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::sync {

// The top-level keys copied into an account data file, in output order. `Money` and `MONEY`
// are two keys.
inline constexpr std::array<std::string_view, 15> EXTRACT_KEYS = {"PlayerItemsLevel",
                                                                  "playerInfo",
                                                                  "FBCD",
                                                                  "Money",
                                                                  "QuestCD",
                                                                  "tradeSkillCooldown",
                                                                  "equip",
                                                                  "realmName",
                                                                  "bag",
                                                                  "RaidCD",
                                                                  "MONEY",
                                                                  "worldBossCD",
                                                                  "roleOverviewNote",
                                                                  "buffCD",
                                                                  "legendaryCloak"};

inline constexpr std::string_view kAccountFileHeader = "if not _CorvaneDB then return end\n";

// `["<key>"] = {`, the text that opens a key's block.
std::string start_text(std::string_view key);

// Splits at every line break (\n, \r\n, \r, \v, \f, \x1c, \x1d, \x1e, U+0085, U+2028,
// U+2029); each line keeps its own break, so the lines joined give the text back.
std::vector<std::string_view> split_lines(std::string_view text);

// The block of `start`: from the first line holding it, adding each line's "{" minus "}",
// up to the line after which the count is back at 0 (a line holding the start text is never
// that line); to the end of the lines when the count never returns to 0. Empty when the start
// text does not occur.
std::vector<std::string_view> GetCode(const std::vector<std::string_view>& lines,
                                      std::string_view start);

// The same block found directly in a whole text, as one slice of it. `last_line` is the
// offset within `text` of the block's last line.
struct Block {
    std::string_view text;
    std::size_t last_line = 0;
    bool empty() const { return text.empty(); }
};
Block find_block(std::string_view text, std::string_view start);

// The account data file for a decoded Corvane.lua text: the header line, then one
// `table.insert(_CorvaneDB, {` wrapper per key found, with the account name added as the last
// field of the playerInfo table.
std::string account_data_text(std::string_view source, std::string_view account_name);

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF). On failure
// `error_at` receives the offset of the first bad byte.
bool is_valid_utf8(std::string_view text, std::size_t* error_at = nullptr);

}  // namespace varnel::sync
