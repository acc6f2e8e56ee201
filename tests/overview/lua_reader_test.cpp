#include "overview/lua_reader.h"

#include <string>

#include <gtest/gtest.h>

#include "overview/lua_json.h"

namespace varnel::overview {
namespace {

// The JSON form of what the reader makes of `text`, or "error: " and the message.
std::string outcome(const std::string& text) {
    try {
        LuaReader reader(text);
        return lua_to_json(reader.read()->root());
    } catch (const LuaDataError& e) {
        return std::string("error: ") + e.what();
    }
}

std::string nested(int depth, const std::string& inner) {
    return "Corvane = " + std::string(depth, '{') + inner + std::string(depth, '}');
}

std::string repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

struct Case {
    std::string text;
    std::string expected;
};

TEST(LuaReader, ReadsDataAndRefusesEverythingElse) {
    const Case cases[] = {
        // Accepted forms.
        {"Corvane = {}", "[]"},
        {"Corvane = {};  -- saved\n", "[]"},
        {"Corvane={}--", "[]"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "Corvane = {1}",
         "[[1,1]]"},
        {"Corvane = {'a', nil, 'c'}", R"([[1,"a"],[3,"c"]])"},
        {"Corvane = {x = 1, x = nil}", "[]"},
        {"Corvane = {[1] = 'a', 'b'}", R"([[1,"b"]])"},
        {"Corvane = {b = 1, a = 2, b = 3}", R"([["b",3],["a",2]])"},
        {"Corvane = {x = 1, x = nil, y = 2, x = 3}", R"([["y",2],["x",3]])"},
        {"Corvane = {nil = 1, true = 2, false = 3}", R"([["nil",1],["true",2],["false",3]])"},
        {"Corvane = {1; 2, 3,}", "[[1,1],[2,2],[3,3]]"},
        {"Corvane = {[\"k\"] = {[2] = true, [3.5] = false}}", R"([["k",[[2,true],[3.5,false]]]])"},
        // Numbers.
        {"Corvane = {1.0, 1.5, 0x10, -0x10, - 5, 1e0, 5., .5, 2E+2, 0XfF}",
         "[[1,1],[2,1.5],[3,16],[4,-16],[5,-5],[6,1],[7,5],[8,0.5],[9,200],[10,255]]"},
        {"Corvane = {[1.0] = 'a', [1] = 'b', [1e0] = 'c'}", R"([[1,"c"]])"},
        {"Corvane = {- --[[ between ]] 7}", "[[1,-7]]"},
        {"Corvane = {1e-400, 12345678901234567}", "[[1,0],[2,12345678901234568]]"},
        {"Corvane = {-9223372036854775808, 9223372036854775808}",
         "[[1,-9223372036854775808],[2,9.2233720368547758e+18]]"},
        {"Corvane = {1e400}", "error: 无效数字"},
        {"Corvane = {-true}", "error: 无效数字"},
        {"Corvane = {-}", "error: 无效数字"},
        {"Corvane = {0x" + std::string(257, 'f') + "}", "error: 无效数字"},
        {"Corvane = {1e}", "error: 存档格式错误：位置 12 需要 }"},
        {"Corvane = {0x}", "error: 存档格式错误：位置 12 需要 }"},
        {"Corvane = {inf}", "error: 存档含非数据表达式：位置 11"},
        // Strings.
        {R"(Corvane = {"\65\066"})", R"([[1,"AB"]])"},
        {R"(Corvane = {'it''s'})", "error: 存档格式错误：位置 15 需要 }"},
        {R"(Corvane = {"a'b", 'c"d'})", R"([[1,"a'b"],[2,"c\"d"]])"},
        {"Corvane = {\"\\a\\b\\f\\n\\r\\t\\v\\\\\\\"\\'\"}",
         R"([[1,"\u0007\u0008\u000c\n\r\t\u000b\\\"'"]])"},
        {"Corvane = {\"x\\\ny\\\rz\\\r\nw\"}", R"([[1,"x\ny\nz\nw"]])"},
        {R"(Corvane = {"\2550"})",
         "[[1,\"\xEF\xBF\xBD"
         "0\"]]"},
        {R"(Corvane = {"\228\189\160"})", "[[1,\"\xE4\xBD\xA0\"]]"},
        {"Corvane = {'中文名字'}", "[[1,\"中文名字\"]]"},
        {R"(Corvane = {"\256"})", "error: 无效字符串转义"},
        {R"(Corvane = {"\x41"})", "error: 不支持的字符串转义"},
        {R"(Corvane = {"\z"})", "error: 不支持的字符串转义"},
        {R"(Corvane = {"\u{41}"})", "error: 不支持的字符串转义"},
        {"Corvane = {\"a\nb\"}", "error: 字符串未闭合"},
        {"Corvane = {\"a\rb\"}", "error: 字符串未闭合"},
        {"Corvane = {\"abc", "error: 字符串未闭合"},
        {"Corvane = {\"abc\\", "error: 字符串未闭合"},
        {"Corvane = {[[long]]}", "error: 存档含非数据表达式：位置 12"},
        // Comments.
        {"--[==[ a ]] still ]=] inside ]==]Corvane --[==[x]==] = --[==[\n]==] {--[==[]==]}", "[]"},
        {"Corvane = {} --[[ open", "error: 注释未闭合"},
        {"--[" + std::string(31, '=') + "[\nCorvane = {}", "[]"},
        {"--[" + std::string(30, '=') + "[ x ]" + std::string(30, '=') + "] Corvane = {}", "[]"},
        // The assignment.
        {"Corvane = 5", "error: 存档包含额外代码或不是数据表"},
        {"Corvane = 'x'", "error: 存档包含额外代码或不是数据表"},
        {"Corvane = {} Corvane = {}", "error: 存档包含额外代码或不是数据表"},
        {"Corvane = {};;", "error: 存档包含额外代码或不是数据表"},
        {"Other = {}", "error: 缺少 Corvane 数据表"},
        {"CorvaneDB = {}", "error: 缺少 Corvane 数据表"},
        {"", "error: 缺少 Corvane 数据表"},
        {"Corvane {}", "error: 存档格式错误：位置 8 需要 ="},
        {"Corvane =", "error: 存档尚未写完"},
        // Cut-off files.
        {"Corvane = {", "error: 存档尚未写完"},
        {"Corvane = {1,", "error: 存档尚未写完"},
        {"Corvane = {1", "error: 存档格式错误：位置 12 需要 }"},
        {"Corvane = {\"名字\"", "error: 存档格式错误：位置 15 需要 }"},
        {"\xEF\xBB\xBF"
         "Corvane = {1 ",
         "error: 存档格式错误：位置 13 需要 }"},
        {"Corvane = {[1 = 2}", "error: 存档格式错误：位置 14 需要 ]"},
        {"Corvane = {[1] 2}", "error: 存档格式错误：位置 15 需要 ="},
        {"Corvane = {a = 1 b = 2}", "error: 存档格式错误：位置 17 需要 }"},
        // Keys and expressions.
        {"Corvane = {[true] = 1}", "error: 无效表键"},
        {"Corvane = {[{}] = 1}", "error: 无效表键"},
        {"Corvane = {[nil] = 1}", "error: 无效表键"},
        {"Corvane = {foo}", "error: 存档含非数据表达式：位置 11"},
        {"Corvane = {x = y}", "error: 存档含非数据表达式：位置 15"},
        {"Corvane = {名 = 1}", "error: 存档含非数据表达式：位置 11"},
        {"Corvane = {1 + 2}", "error: 存档格式错误：位置 13 需要 }"},
        {"Corvane = {f()}", "error: 存档含非数据表达式：位置 11"},
        {"Corvane = {os.exit(1)}", "error: 存档含非数据表达式：位置 11"},
        // Limits.
        {nested(129, ""), repeat("[[1,", 128) + "[]" + repeat("]]", 128)},
        {nested(130, ""), "error: 存档嵌套或数据量过大"},
        {nested(129, "5"), "error: 存档嵌套或数据量过大"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(c.text), c.expected) << "input: " << c.text.substr(0, 120);
    }
}

TEST(LuaReader, DepthLimitIsExactlyOneHundredTwentyEight) {
    // The outer table is at depth 0, so 128 braces put the scalar at depth 128.
    const std::string text = nested(128, "5");
    LuaReader reader(text);
    EXPECT_NO_THROW(reader.read());
    EXPECT_EQ(reader.deepest(), 128);
}

TEST(LuaReader, ValueLimitCountsEveryValueAndBracketedKey) {
    // 1,999,999 values plus the top-level table is exactly the limit.
    auto build = [](std::size_t values, bool bracketed) {
        std::string text = "Corvane = {";
        text.reserve(values * 8);
        for (std::size_t i = 0; i < values; ++i) text += bracketed ? "[1]=1," : "1,";
        return text + "}";
    };
    EXPECT_EQ(outcome(build(1'999'999, false)).substr(0, 6), "[[1,1]");
    EXPECT_EQ(outcome(build(2'000'000, false)), "error: 存档嵌套或数据量过大");
    EXPECT_EQ(outcome(build(999'999, true)), "[[1,1]]");
    EXPECT_EQ(outcome(build(1'000'000, true)), "error: 存档嵌套或数据量过大");
}

TEST(LuaReader, LargeTablesFindEveryKeyAndKeepOrder) {
    std::string text = "Corvane = {";
    for (int i = 0; i < 5000; ++i)
        text += "[\"key" + std::to_string(i) + "\"] = " + std::to_string(i) + ",";
    // Remove every third key, then bring some back: they go to the end.
    for (int i = 0; i < 5000; i += 3) text += "key" + std::to_string(i) + " = nil,";
    for (int i = 0; i < 30; i += 3) text += "key" + std::to_string(i) + " = -1,";
    text += "}";
    LuaReader reader(text);
    const auto doc = reader.read();
    const LuaTable root = doc->root();
    EXPECT_EQ(root.size(), 5000u - 1667u + 10u);
    for (int i = 0; i < 5000; ++i) {
        const LuaValue v = root.get("key" + std::to_string(i));
        if (i % 3 != 0) {
            ASSERT_TRUE(v.is_integer()) << i;
            EXPECT_EQ(v.as_integer(), i);
        } else {
            EXPECT_EQ(v.is_nil(), i >= 30) << i;
        }
    }
    EXPECT_EQ(root.begin()->key.as_string(), "key1");
    EXPECT_EQ((root.end() - 1)->key.as_string(), "key27");
    EXPECT_EQ((root.end() - 10)->key.as_string(), "key0");
}

TEST(LuaReader, PositionalKeysLiveInTheArrayWhateverTheOrderTheyCameIn) {
    struct ArrayCase {
        std::string fields;
        std::size_t array;
        std::string expected;  // visiting order: the array, then the other keys as first given
    };
    const ArrayCase cases[] = {
        {"1, 2, 3", 3, "[[1,1],[2,2],[3,3]]"},
        {"[1] = 'a', [2] = 'b'", 2, R"([[1,"a"],[2,"b"]])"},
        {"x = 1, 'a', y = 2, 'b'", 2, R"([[1,"a"],[2,"b"],["x",1],["y",2]])"},
        // Keys given before the array reached them join it when it does.
        {"[3] = 'c', 'a', 'b'", 3, R"([[1,"a"],[2,"b"],[3,"c"]])"},
        {"[4] = 'd', [3] = 'c', [2] = 'b', [1] = 'a'", 4, R"([[1,"a"],[2,"b"],[3,"c"],[4,"d"]])"},
        {"[2] = 'x', 'a', 'b'", 2, R"([[1,"a"],[2,"b"]])"},
        {"[2] = 'x', [2] = nil, 'a'", 1, R"([[1,"a"]])"},
        // A hole ends the array; the keys after it are ordinary entries.
        {"'a', nil, 'c'", 1, R"([[1,"a"],[3,"c"]])"},
        {"'a', 'b', 'c', [2] = nil", 1, R"([[1,"a"],[3,"c"]])"},
        {"'a', 'b', 'c', [2] = nil, [2] = 'B'", 3, R"([[1,"a"],[2,"B"],[3,"c"]])"},
        {"'a', [1] = nil", 0, "[]"},
        {"[0] = 'z', [-1] = 'y', 'a', [1.5] = 2, [2.0] = 'b'", 2,
         R"([[1,"a"],[2,"b"],[0,"z"],[-1,"y"],[1.5,2]])"},
        {"[0x7fffffffffffffff] = 1, [-9223372036854775808] = 2", 0,
         "[[9223372036854775807,1],[-9223372036854775808,2]]"},
    };
    for (const auto& c : cases) {
        const std::string text = "Corvane = {" + c.fields + "}";
        LuaReader reader(text);
        const auto doc = reader.read();
        const LuaTable root = doc->root();
        EXPECT_EQ(root.array_size(), c.array) << text;
        EXPECT_EQ(lua_to_json(root), c.expected) << text;
        std::size_t visited = 0;
        for (const LuaEntry& e : root) {
            EXPECT_EQ(root.get(e.key), e.value) << text;
            ++visited;
        }
        EXPECT_EQ(visited, root.size()) << text;
        // The array ends where the keys do.
        EXPECT_TRUE(root.get(static_cast<std::int64_t>(root.array_size() + 1)).is_nil()) << text;
    }
}

TEST(LuaReader, FlatTableAtTheValueLimitIsHeldAsOneArray) {
    // 1,999,999 numbers: with every positional key hashed and indexed this took 42 bytes per
    // value and grew faster than the file; the array is one 32-byte entry per value.
    constexpr std::size_t kCount = 1'999'999;
    std::string text = "Corvane = {";
    text.reserve(kCount * 3 + 16);
    for (std::size_t i = 0; i < kCount; ++i) text += i % 7 == 0 ? "2," : "1,";
    text += "}";
    LuaReader reader(text);
    const auto doc = reader.read();
    const LuaTable root = doc->root();
    ASSERT_EQ(root.size(), kCount);
    EXPECT_EQ(root.array_size(), kCount);
    EXPECT_EQ(root.get(std::int64_t{1}).as_integer(), 2);
    EXPECT_EQ(root.get(static_cast<std::int64_t>(kCount)).as_integer(),
              (kCount - 1) % 7 == 0 ? 2 : 1);
    EXPECT_TRUE(root.get(static_cast<std::int64_t>(kCount + 1)).is_nil());
    EXPECT_LE(doc->arena_bytes(), kCount * 34)
        << "bytes per value: " << doc->arena_bytes() / kCount;
}

TEST(LuaReader, HelpersTreatMissingAndWrongTypes) {
    LuaReader reader(
        "Corvane = {t = {1}, s = 'x', i = 3, f = 2.5, b = true, long_string_key_here = 'a much "
        "longer string value than fifteen bytes'}");
    const auto doc = reader.read();
    const LuaTable root = doc->root();
    EXPECT_EQ(table(root.get("t")).size(), 1u);
    EXPECT_TRUE(table(root.get("s")).empty());
    EXPECT_TRUE(root.table("missing").empty());
    EXPECT_EQ(numeric(root.get("i")), 3);
    EXPECT_EQ(numeric(root.get("f")), 2.5);
    EXPECT_EQ(numeric(root.get("b"), 7), 7);
    EXPECT_EQ(numeric(root.get("s"), -1), -1);
    EXPECT_FALSE(number(root.get("missing")).has_value());
    EXPECT_EQ(root.get("long_string_key_here").as_string(),
              "a much longer string value than fifteen bytes");
}

TEST(LuaReader, Utf8CheckAgreesWithTheBytewiseOneAtEveryPlaceInABlock) {
    // The check runs sixteen bytes at a time: every sequence is tried at every offset across
    // two block boundaries, after ASCII and after other multi-byte text, and cut short.
    struct Utf8Case {
        std::string bytes;
        bool valid;
    };
    const Utf8Case cases[] = {
        {"\xC2\x80", true},
        {"\xDF\xBF", true},
        {"\xE0\xA0\x80", true},
        {"\xED\x9F\xBF", true},
        {"\xEE\x80\x80", true},
        {"\xEF\xBF\xBF", true},
        {"\xF0\x90\x80\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"中文", true},
        {std::string(1, '\0'), true},
        {"\xC0\x80", false},
        {"\xC1\xBF", false},          // overlong two-byte
        {"\xE0\x9F\xBF", false},      // overlong three-byte
        {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte
        {"\xED\xA0\x80", false},
        {"\xED\xBF\xBF", false},  // surrogates
        {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false},  // above U+10FFFF
        {"\x80", false},
        {"\xBF\xBF", false},          // continuation without a lead
        {"\xE4\xBD\xA0\xA0", false},  // one continuation too many
        {"\xE4\xBD", false},
        {"\xF0\x90\x80", false},  // cut short
        {"\xE4"
         "a\xBD",
         false},
        {"\xC2\xC2\x80", false},  // interrupted
        {"\xFE", false},
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        for (const std::string& before : {std::string(), std::string("北")}) {
            for (std::size_t offset = 0; offset < 34; ++offset) {
                for (const std::string& after :
                     {std::string(), std::string("x"), std::string(20, 'y'), std::string("京")}) {
                    const std::string text = std::string(offset, 'a') + before + c.bytes + after;
                    EXPECT_EQ(utf8_valid(text), c.valid)
                        << "offset " << offset << " after " << after.size();
                    EXPECT_EQ(utf8_valid_bytewise(text), c.valid) << "offset " << offset;
                }
            }
        }
    }
    // A long valid text with one bad byte far in.
    std::string chinese;
    while (chinese.size() < 100'000) chinese += "雷霆之怒，逐风者的祝福之剑 ";
    EXPECT_TRUE(utf8_valid(chinese));
    chinese[77'777] = '\xFF';
    EXPECT_FALSE(utf8_valid(chinese));
}

TEST(LuaReader, ErrorPositionsCountCharactersNotBytes) {
    // Two CJK characters (six bytes) and one emoji (four bytes) before the fault.
    EXPECT_EQ(outcome("Corvane = {'汉字😀', oops}"), "error: 存档含非数据表达式：位置 18");
}

}  // namespace
}  // namespace varnel::overview

namespace varnel::overview {
namespace {

TEST(LuaReader, OwnedTextReadsTheSameWhileHoldingValuesInConsumedText) {
    // Several megabytes, so that the owning reader lends consumed text many times over.
    std::string text = "Corvane = {\n";
    for (int i = 0; text.size() < (6u << 20); ++i) {
        text += "\t[\"角色" + std::to_string(i) +
                "\"] = {[\"name\"] = \"一个相当长的角色说明文字，" + std::to_string(i) +
                "\", [\"id\"] = " + std::to_string(i) +
                ", [\"list\"] = {1.5, \"x\\ny\", true}, -- [" + std::to_string(i) + "]\n\t},\n";
    }
    text += "}\n";
    LuaReader viewing{std::string_view(text)};
    LuaReader owning{std::string(text)};
    const auto a = viewing.read();
    const auto b = owning.read();
    EXPECT_EQ(lua_to_json(a->root()), lua_to_json(b->root()));
    EXPECT_EQ(viewing.values_read(), owning.values_read());

    // Error positions still count every character from the start.
    const std::string broken = "\xEF\xBB\xBF" + text.substr(0, text.size() - 3) + "oops";
    std::string from_view, from_owner;
    try {
        LuaReader(std::string_view(broken)).read();
    } catch (const LuaDataError& e) {
        from_view = e.what();
    }
    try {
        LuaReader(std::string(broken)).read();
    } catch (const LuaDataError& e) {
        from_owner = e.what();
    }
    EXPECT_EQ(from_view.rfind("存档", 0), 0u) << from_view;
    EXPECT_EQ(from_owner, from_view);
}

}  // namespace
}  // namespace varnel::overview
