// The text side of the sync: block cutting and the account data file, byte for byte.
#include "sync/extract.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace varnel::sync {
namespace {

std::string join(const std::vector<std::string_view>& lines) {
    std::string text;
    for (auto line : lines) text += line;
    return text;
}

std::string fmt_field(std::string_view account) {
    return "[\"accountName\"]=\"" + std::string(account) + "\",";
}

struct BlockCase {
    const char* name;
    std::string source;
    std::string key;
    std::string expected;
};

TEST(GetCode, CutsTheBlockByBraceCounting) {
    const std::vector<BlockCase> cases = {
        {"simple", "x = 1\n[\"Money\"] = {\n  [\"a\"] = 1,\n},\n[\"bag\"] = {\n},\n", "Money",
         "[\"Money\"] = {\n  [\"a\"] = 1,\n},\n"},
        {"absent", "[\"MONEY\"] = {\n},\n", "Money", ""},
        {"first occurrence inside another block",
         "[\"bag\"] = {\n  [\"Money\"] = {\n    1,\n  },\n},\n[\"Money\"] = {\n  2,\n},\n", "Money",
         "  [\"Money\"] = {\n    1,\n  },\n"},
        {"never balanced runs to the end", "[\"equip\"] = {\n  {\n  }\n", "equip",
         "[\"equip\"] = {\n  {\n  }\n"},
        {"balanced start line takes the next line too",
         "[\"FBCD\"] = {},\n[\"x\"] = 1,\n}\nafter\n", "FBCD", "[\"FBCD\"] = {},\n[\"x\"] = 1,\n"},
        {"balanced start line, next line closes below zero", "[\"FBCD\"] = {},\n},\n{\nafter\n",
         "FBCD", "[\"FBCD\"] = {},\n},\n{\n"},
        {"a later line holding the start text is not end-tested",
         "[\"bag\"] = {\n}, [\"bag\"] = {\n},\nafter\n", "bag",
         "[\"bag\"] = {\n}, [\"bag\"] = {\n},\n"},
        {"braces in strings count", "[\"realmName\"] = {\n  \"}\",\n},\nafter\n", "realmName",
         "[\"realmName\"] = {\n  \"}\",\n"},
        {"text before the start on its line is kept", "  y = [\"RaidCD\"] = {\n}\nz\n", "RaidCD",
         "  y = [\"RaidCD\"] = {\n}\n"},
        {"carriage returns stay", "[\"buffCD\"] = {\r\n  1,\r\n}\r\nz\r\n", "buffCD",
         "[\"buffCD\"] = {\r\n  1,\r\n}\r\n"},
        {"lone carriage returns are breaks", "[\"buffCD\"] = {\r}\rz\r", "buffCD",
         "[\"buffCD\"] = {\r}\r"},
        {"U+2028 is a break", "[\"bag\"] = {\xe2\x80\xa8}\xe2\x80\xa8z", "bag",
         "[\"bag\"] = {\xe2\x80\xa8}\xe2\x80\xa8"},
        {"no final line break", "[\"bag\"] = {\n}", "bag", "[\"bag\"] = {\n}"},
        {"case matters", "[\"money\"] = {\n}\n", "Money", ""},
    };
    for (const auto& c : cases) {
        auto lines = split_lines(c.source);
        EXPECT_EQ(join(GetCode(lines, start_text(c.key))), c.expected) << c.name;
        EXPECT_EQ(std::string(find_block(c.source, start_text(c.key)).text), c.expected) << c.name;
    }
}

TEST(GetCode, WholeTextSearchAgreesWithTheLineWalk) {
    // Random texts built from the pieces that matter: braces, every kind of line break, the
    // start text, and long filler that takes the whole-text search path.
    const std::vector<std::string> pieces = {"{",
                                             "}",
                                             "\n",
                                             "\r\n",
                                             "\r",
                                             "\v",
                                             "\x1c",
                                             "\xc2\x85",
                                             "\xe2\x80\xa9",
                                             "x",
                                             "[\"Money\"] = {",
                                             "[\"Money\"] = {}",
                                             "\"Money\"",
                                             std::string(3000, 'a')};
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int count = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < count; ++i)
            text +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        std::string start = start_text("Money");
        auto lines = split_lines(text);
        ASSERT_EQ(join(lines), text);
        auto expected = GetCode(lines, start);
        Block block = find_block(text, start);
        ASSERT_EQ(std::string(block.text), join(expected)) << "round " << round;
        if (!expected.empty()) {
            ASSERT_EQ(std::string(block.text.substr(block.last_line)),
                      std::string(expected.back()));
        }
    }
}

// The account data file built literally from the line walk, key by key.
std::string reference_account_text(std::string_view source, std::string_view account) {
    std::string out = "if not _CorvaneDB then return end\n";
    auto lines = split_lines(source);
    const std::string field = fmt_field(account);
    bool first = true;
    for (auto key : EXTRACT_KEYS) {
        auto block = GetCode(lines, start_text(key));
        if (block.empty()) continue;
        if (key == "playerInfo") block.insert(block.end() - 1, std::string_view(field));
        if (!first) out += "\n";
        first = false;
        out += "table.insert(_CorvaneDB, {\n    " + join(block) + "})";
    }
    return out;
}

TEST(AccountDataText, OnePassSearchAgreesWithTheKeyByKeyWalk) {
    const std::vector<std::string> pieces = {"{",
                                             "}",
                                             "\n",
                                             "\r\n",
                                             "x",
                                             "[\"Money\"] = {",
                                             "[\"MONEY\"] = {",
                                             "[\"playerInfo\"] = {",
                                             "[\"[\"bag\"] = {",
                                             "[\"bag\"]= {",
                                             "[\"legendaryCloak\"] = {}",
                                             "[\"",
                                             "\"] = {",
                                             "[\"tradeSkillCooldownX\"] = {",
                                             std::string(5000, 'b')};
    std::mt19937 random(777);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int count = std::uniform_int_distribution<int>(0, 30)(random);
        for (int i = 0; i < count; ++i)
            text +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        ASSERT_EQ(account_data_text(text, "A#1"), reference_account_text(text, "A#1")) << round;
    }
}

TEST(SplitLines, KeepsEveryBreakWithItsLine) {
    auto lines = split_lines(
        "a\nb\r\nc\rd\x0b"
        "e\x0c"
        "f\x1d"
        "g\xc2\x85h\xe2\x80\xa8i");
    std::vector<std::string_view> expected = {
        "a\n", "b\r\n", "c\r", "d\x0b", "e\x0c", "f\x1d", "g\xc2\x85", "h\xe2\x80\xa8", "i"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(split_lines("").empty());
    // A lead byte that starts no break is ordinary text.
    EXPECT_EQ(split_lines("\xc2\xa9\xe2\x80\x99\n").size(), 1u);
}

const std::string kSource =
    "CorvaneData = {\n"
    "[\"bag\"] = {\n"
    "\t[\"Alice-Realm\"] = { 1, 2 },\n"
    "},\n"
    "[\"playerInfo\"] = {\n"
    "\t[\"Alice-Realm\"] = {\n"
    "\t\t[\"class\"] = \"MAGE\",\n"
    "\t},\n"
    "},\n"
    "[\"Money\"] = {\n"
    "\t[\"Alice-Realm\"] = 1234,\n"
    "},\n"
    "[\"MONEY\"] = {\n"
    "},\n"
    "[\"unrelated\"] = {\n"
    "},\n"
    "}\n";

TEST(AccountDataText, WrapsTheFoundBlocksInKeyOrder) {
    const std::string expected =
        "if not _CorvaneDB then return end\n"
        "table.insert(_CorvaneDB, {\n"
        "    [\"playerInfo\"] = {\n"
        "\t[\"Alice-Realm\"] = {\n"
        "\t\t[\"class\"] = \"MAGE\",\n"
        "\t},\n"
        "[\"accountName\"]=\"WOW1\",},\n"
        "})\n"
        "table.insert(_CorvaneDB, {\n"
        "    [\"Money\"] = {\n"
        "\t[\"Alice-Realm\"] = 1234,\n"
        "},\n"
        "})\n"
        "table.insert(_CorvaneDB, {\n"
        "    [\"bag\"] = {\n"
        "\t[\"Alice-Realm\"] = { 1, 2 },\n"
        "},\n"
        "})\n"
        "table.insert(_CorvaneDB, {\n"
        "    [\"MONEY\"] = {\n"
        "},\n"
        "})";
    EXPECT_EQ(account_data_text(kSource, "WOW1"), expected);
}

TEST(AccountDataText, EdgeCases) {
    // No key at all: the header line alone.
    EXPECT_EQ(account_data_text("Other = {\n[\"x\"] = {\n},\n}\n", "A"),
              "if not _CorvaneDB then return end\n");
    EXPECT_EQ(account_data_text("", "A"), "if not _CorvaneDB then return end\n");
    // A one-line playerInfo block (the text ends first): the field goes before that line.
    EXPECT_EQ(account_data_text("[\"playerInfo\"] = {", "A"),
              "if not _CorvaneDB then return end\n"
              "table.insert(_CorvaneDB, {\n    [\"accountName\"]=\"A\",[\"playerInfo\"] = {})");
    // Names are written into a Lua string: quotes and backslashes cannot end it early.
    EXPECT_EQ(account_data_text("[\"playerInfo\"] = {\n}\n", "a\"b\\c"),
              "if not _CorvaneDB then return end\n"
              "table.insert(_CorvaneDB, {\n    [\"playerInfo\"] = {\n"
              "[\"accountName\"]=\"a\\\"b\\\\c\",}\n})");
    // Non-ASCII names are kept as they are.
    EXPECT_NE(account_data_text("[\"playerInfo\"] = {\n}\n", "账号#1").find("=\"账号#1\","),
              std::string::npos);
}

TEST(Utf8, StrictDecoding) {
    struct Case {
        std::string text;
        bool valid;
        std::size_t at;
    };
    const std::vector<Case> cases = {
        {"plain ascii text that is long enough for the fast path", true, 0},
        {"中文", true, 0},
        {"\xf0\x9f\x98\x80", true, 0},
        {"\xef\xbb\xbf"
         "BOM",
         true, 0},
        {"abc\xff", false, 3},
        {"\xc0\xaf", false, 0},          // overlong
        {"\xe0\x80\xaf", false, 0},      // overlong
        {"\xed\xa0\x80", false, 0},      // surrogate
        {"\xf4\x90\x80\x80", false, 0},  // past U+10FFFF
        {"12345678\xe4\xb8", false, 8},  // cut short
        {"\x80", false, 0},              // lone continuation
    };
    for (const auto& c : cases) {
        std::size_t at = 99;
        EXPECT_EQ(is_valid_utf8(c.text, &at), c.valid) << c.text;
        if (!c.valid) {
            EXPECT_EQ(at, c.at) << c.text;
        }
    }
}

}  // namespace
}  // namespace varnel::sync
