#include "overview/cells.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "overview/lua_reader.h"

namespace varnel::overview {
namespace {

constexpr double kNow = 1'700'000'000;

// One character "A" of realm 1, whose sources are given as Lua fields of the character.
Character character(const std::string& version, const std::string& fields_by_source) {
    const std::string text = "Corvane = {" + fields_by_source + "}";
    LuaReader reader(text);
    auto rows = characters_from_db(reader.read(), version, "acc", 0);
    EXPECT_EQ(rows.size(), 1u) << text;
    return rows.at(0);
}

// A source table holding `body` for character A of realm 1.
std::string src(const std::string& name, const std::string& body) {
    return name + " = {[1] = {A = " + body + "}},";
}

ColumnSpec column(std::string type, ColumnId id, double num = 0, double diff = 0) {
    ColumnSpec s;
    s.type = std::move(type);
    s.id = std::move(id);
    s.num = num;
    s.diff = diff;
    return s;
}

std::string sort_text(const SortValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return "none";
    if (const auto* d = std::get_if<double>(&v)) return fmt::format("{}", *d);
    return "'" + std::get<std::string>(v) + "'";
}

std::string describe(const Cell& c) {
    std::string out = c.text + " | " + sort_text(c.sort);
    if (c.color) out += " | " + *c.color;
    if (c.badge) out += " | badge " + *c.badge;
    return out;
}

TEST(CellText, Rules) {
    EXPECT_EQ(remaining(90'061), "1天 1小时");
    EXPECT_EQ(remaining(3'599), "0小时 59分");
    EXPECT_EQ(remaining(-20), "0小时 0分");
    EXPECT_EQ(remaining(59.9), "0小时 0分");
    EXPECT_EQ(with_separators(1'234'567), "1,234,567");
    EXPECT_EQ(with_separators(-1'234), "-1,234");
    EXPECT_EQ(with_separators(999), "999");
    EXPECT_EQ(with_separators(0), "0");
    EXPECT_EQ(with_separators(1234.5), "1,234.5");
    EXPECT_EQ(with_separators(1e20), "100,000,000,000,000,000,000");
    EXPECT_EQ(format_timestamp(std::nullopt), "时间未知");
    EXPECT_EQ(format_timestamp(1e300), "时间未知");
    EXPECT_EQ(format_timestamp(kNow).size(), std::string("11-14 22:13").size());

    LuaDocumentBuilder b;
    EXPECT_EQ(plain(b.string("|cff00ff00Green|r and |Hitem:19019:0|h[Thunderfury]|h!")),
              "Green and [Thunderfury]!");
    EXPECT_EQ(plain(b.string("|cZZ not a code|r|")), "|cZZ not a code|");
    EXPECT_EQ(plain(LuaValue::integer(0)), "");
    EXPECT_EQ(plain(LuaValue::boolean(false)), "");
    EXPECT_EQ(plain(LuaValue()), "");
    EXPECT_EQ(plain(LuaValue::integer(42)), "42");

    auto cd = [&](std::initializer_list<LuaEntry> fields) {
        const auto [text, left] = cooldown(b.table(fields), kNow);
        return text + " " + (left ? fmt::format("{}", *left) : "none");
    };
    const LuaValue endtime = b.string("endtime");
    const LuaValue ready = b.string("ready");
    EXPECT_EQ(cd({{ready, LuaValue::boolean(true)}, {endtime, LuaValue::integer(kNow + 99)}}),
              "就绪 0");
    EXPECT_EQ(cd({{endtime, LuaValue::integer(kNow)}}), "就绪 0");
    EXPECT_EQ(cd({{endtime, LuaValue::integer(kNow + 3600)}}), "1小时 0分 3600");
    EXPECT_EQ(cd({}), "未知 none");
}

TEST(CellText, CurrencyText) {
    struct Case {
        std::string lua;
        std::string text;
    };
    const std::string past = fmt::format("{}", kNow - 10);
    const std::string future = fmt::format("{}", kNow + 10);
    const Case cases[] = {
        {"{count = 1500}", "1,500"},
        {"{count = 1500, weekCount = 3, weekMax = 5, weekResetAt = " + past + "}",
         "1,500 · 周已重置"},
        {"{count = 1500, weekCount = 3, weekMax = 5, weekResetAt = " + future + "}", "1,500 · 3/5"},
        {"{count = 1500, weekCount = 3, weekMax = 5, weekResetAt = 0, weekTimestamp = " + past +
             "}",
         "1,500 · 周已重置"},
        {"{count = 1500, weekCount = 3, weekMax = 5000}", "1,500 · 3/5000"},
        {"{count = 7, weekCount = 3}", "7"},
        {"{weekCount = 3}", "未采集"},
        {"5", "未采集"},
    };
    for (const Case& c : cases) {
        const std::string text = "Corvane = {x = " + c.lua + "}";
        LuaReader reader(text);
        const auto doc = reader.read();
        EXPECT_EQ(currency_text(doc->root().get("x"), kNow), c.text) << c.lua;
    }
}

TEST(Cells, NameCells) {
    struct Case {
        std::string info;
        std::string text;
        std::string sort;
    };
    const Case cases[] = {
        {"{iLevel = 463.5, class = \"MAGE\"}", "A · 464", "463.5"},
        {"{iLevel = 463.49}", "A · 463", "463.49"},
        {"{level = 70}", "A · ?", "-1"},
    };
    for (const Case& c : cases) {
        const Character row = character("titan", src("playerInfo", c.info));
        const Cell name = name_cell(row);
        EXPECT_EQ(name.text, c.text);
        EXPECT_EQ(sort_text(name.sort), c.sort);
    }
    const Character mage = character(
        "titan", src("playerInfo", "{iLevel = 500, class = 'MAGE', level = 80, talent = 2}"));
    const Cell name = name_cell(mage);
    EXPECT_EQ(name.color.value_or(""), "#69ccf0");
    EXPECT_EQ(name.tip.value_or(""), "A\n服务器：1\n子账号：acc\n装等：500");
    EXPECT_EQ(name.icon, icon_key("titan", "icon", "spell_fire_firebolt02"));
    const Cell level = level_name_cell(mage);
    EXPECT_EQ(level.text, "A · 80");
    EXPECT_EQ(sort_text(level.sort), "500");
    EXPECT_FALSE(name_cell(character("titan", src("playerInfo", "{class = 'NOBODY'}"))).color);
    EXPECT_EQ(describe(realm_cell(mage)), "1 | '1'");
}

TEST(Cells, CharacterIcons) {
    struct Case {
        std::string version;
        std::string info;
        std::string icon;
    };
    const Case cases[] = {
        {"titan", "{class = 'DRUID', talent = 2}", "ability_racial_bearform"},
        {"classic", "{class = 'DRUID', talent = 2}", "ability_druid_catform"},
        {"retail", "{class = 'DRUID', talent = 4}", "spell_nature_healingtouch"},
        {"titan", "{class = 'DRUID', talent = 4}", "classicon_druid"},
        {"titan", "{class = 'WARRIOR', talent = 1.5}", "classicon_warrior"},
        {"titan", "{class = 'WARRIOR', talent = true}", "classicon_warrior"},
        {"titan", "{class = 'WARRIOR', talent = '1'}", "classicon_warrior"},
        {"titan", "{class = 'WARRIOR', talent = 3.0}", "ability_warrior_defensivestance"},
        {"titan", "{class = 'DEMONHUNTER', talent = 3}", "classicon_demonhunter_void"},
        {"titan", "{class = 'DEMONHUNTER'}", "classicon_demonhunter"},
        {"titan", "{class = 'BARD', talent = 1}", ""},
        {"titan", "{talent = 1}", ""},
    };
    for (const Case& c : cases) {
        const Character row = character(c.version, src("playerInfo", c.info));
        EXPECT_EQ(character_icon(c.version, row.info).value_or(""), c.icon) << c.info;
    }
    const auto names = overview_icon_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "classicon_evoker"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "spell_holy_sealofsacrifice"), names.end());
}

TEST(Cells, RaidLockouts) {
    const std::string later = fmt::format("{}", kNow + 3600);
    const Character row =
        character("classic", src("RaidCD",
                                 "{"
                                 "{fbId = 603, num = 25, diff = 4, endtime = " +
                                     later +
                                     ", killNum = 14, bossSum = 14,"
                                     " killInfo = {{name = '雷神', isKilled = true}, {name = "
                                     "'尤格', isKilled = false}, 'x'}},"
                                     "{fbId = 603, num = 10, diff = 3, endtime = " +
                                     later +
                                     ", killNum = 2, bossSum = 14},"
                                     "{fbId = 631, num = 10, endtime = " +
                                     later +
                                     ", bossSum = 0},"
                                     "{fbId = 249, num = 10, endtime = " +
                                     fmt::format("{}", kNow) +
                                     ", killNum = 1, bossSum = 1},"
                                     "}"));
    ColumnSpec uld = column("", std::int64_t{603});
    uld.name = "奥杜尔";
    const Cell both = raid_cell(row, uld, kNow);
    EXPECT_EQ(describe(both), "14/14 / 2/14 | 0.5714285714285714 | #ffdc83 | badge #594715");
    const std::string tip = both.tip.value_or("");
    EXPECT_EQ(tip.substr(0, tip.find('\n')), "奥杜尔 · 25人 · 难度 4");
    EXPECT_NE(tip.find("\n重置："), std::string::npos);
    EXPECT_NE(tip.find("\n✓ 雷神\n○ 尤格\n奥杜尔 · 10人 · 难度 3"), std::string::npos);
    EXPECT_EQ(describe(raid_cell(row, column("", std::int64_t{603}, 25), kNow)),
              "14/14 | 1 | #b5f5c6 | badge #165b38");
    EXPECT_EQ(describe(raid_cell(row, column("", std::int64_t{631}), kNow)),
              "已锁定 | 0 | #ffdc83 | badge #594715");
    const std::string unnamed =
        raid_cell(row, column("", std::int64_t{631}), kNow).tip.value_or("");
    EXPECT_EQ(unnamed.substr(0, unnamed.find('\n')), "631 · 10人 · 难度 ?");
    EXPECT_EQ(describe(raid_cell(row, column("", std::int64_t{249}), kNow)), " | none");
}

TEST(Cells, DetailCells) {
    const std::string past = fmt::format("{}", kNow - 1);
    const std::string later = fmt::format("{}", kNow + 7200);
    const Character row = character(
        "titan",
        src("roleOverviewNote", "'|cffff0000主|r号'") + src("legendaryCloak", "'8/11'") +
            src("bag",
                "{faction = {[1] = {standingID = 8, currentValue = 999},"
                "[2] = {standingID = 0, currentValue = 1234}, [3] = {standingID = 9},"
                "[4] = {standingID = 4, currentValue = 10}, [5] = {standingID = 5}}}") +
            src("QuestCD", "{zhubao = {endtime = " + past + "}, week1 = {endtime = " + past +
                               "},"
                               "week2 = {notFinish = true, endtime = " +
                               later +
                               "}, holiday = {count = 3},"
                               "fish = {endtime = " +
                               later + "}, cooking = {endtime = " + later + ", count = 2}}") +
            src("worldBossCD", "{worldBoss1 = {endtime = " + later + "}}") +
            src("buffCD", "{[20] = {endtime = " + later + "}, [21] = {endtime = " + past + "}}") +
            src("tradeSkillCooldown", "{tailor = {endtime = " + later +
                                          "}, alchemy = {ready = true},"
                                          "zzz_custom = {endtime = " +
                                          past +
                                          "}, forge_x = {}, "
                                          "leatherworking = {endtime = " +
                                          later + "}}") +
            "FBCDchoice = {ignore_leatherworking = 1},");
    struct Case {
        ColumnSpec spec;
        std::string expected;
    };
    const Case cases[] = {
        {column("note", std::string("note")), "主号 | '主号'"},
        {column("cloak", std::string("chengpi")), "8/11 | '8/11' | #ffda78"},
        {column("faction", std::int64_t{1}), "崇拜 | 8000999 | #71e697"},
        {column("faction", std::int64_t{2}), "未知 1,234 | 1234 | #ffda78"},
        {column("faction", std::int64_t{3}), "未知 0 | 9000000 | #71e697"},
        {column("faction", std::int64_t{4}), "中立 10 | 4000010 | #ffda78"},
        {column("faction", std::int64_t{5}), "友善 0 | 5000000 | #71e697"},
        {column("faction", std::int64_t{6}), " | none"},
        {column("quest", std::string("zhubao")), "未完成 | 0 | #9bb0c0"},
        {column("quest", std::string("week1")), " | none"},
        {column("quest", std::string("week2")), "未完成 | 0 | #9bb0c0"},
        {column("quest", std::string("holiday")), " | none"},
        {column("quest", std::string("fish")), "✓ | 1 | #71e697"},
        {column("quest", std::string("cooking")), "2 | 2 | #71e697"},
        {column("quest", std::string("absent")), " | none"},
        {column("worldBoss", std::string("worldBoss1")), "✓ | 1 | #71e697"},
        {column("buff", std::int64_t{20}), "2小时 0分 | " + later},
        {column("buff", std::int64_t{21}), " | none"},
        {column("profession", std::string("professionCD")), "就绪 · 2小时 0分 · 就绪 | 0"},
        {column("profession", std::string("tailor")), "2小时 0分 | 7200"},
        {column("profession", std::string("leatherworking")), " | none"},
        {column("mystery", std::string("x")), " | none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(upper_cell(row, c.spec, kNow)), c.expected)
            << c.spec.type << " " << id_text(c.spec.id);
    }
    const Cell prof = upper_cell(row, column("profession", std::string("professionCD")), kNow);
    ASSERT_EQ(prof.parts.size(), 3u);
    EXPECT_EQ(prof.parts[0].icon, icon_key("titan", "icon", "trade_alchemy"));
    EXPECT_EQ(prof.parts[0].color.value_or(""), "#71e697");
    EXPECT_EQ(prof.parts[1].icon, icon_key("titan", "icon", "trade_tailoring"));
    EXPECT_EQ(prof.parts[1].color.value_or(""), "#ffda78");
    EXPECT_FALSE(prof.parts[2].icon);  // zzz_custom has no icon
    // Outside titan the gathering quests simply show nothing once expired.
    const Character other = character("classic", src("QuestCD", "{cooking = {endtime = 1}}"));
    EXPECT_EQ(describe(upper_cell(other, column("quest", std::string("cooking")), kNow)),
              " | none");
}

TEST(Cells, SkillAndExperienceCells) {
    const double eight_hours_ago = kNow - 8 * 3600;
    auto xp = [&](const std::string& version, const std::string& level,
                  const std::string& xp_fields) {
        const Character row = character(version, src("playerInfo", "{level = " + level + "}") +
                                                     src("MONEY", "{xp = {" + xp_fields + "}}"));
        return describe(lower_cell(row, column("xp", std::string("xp")), kNow));
    };
    const std::string at = fmt::format("time = {}", eight_hours_ago);
    EXPECT_EQ(xp("titan", "70", "per = 20, resting = true, " + at), "25% | 25");
    EXPECT_EQ(xp("titan", "70", "per = 20, " + at), "21% | 21");
    EXPECT_EQ(xp("titan", "70", "per = 20, resting = true, isPanda = true, " + at), "30% | 30");
    EXPECT_EQ(xp("titan", "70", "per = 149, resting = true, time = 0"), "150% | 150");
    EXPECT_EQ(xp("titan", "70", "per = '20', resting = true, " + at), "25% | 25");
    EXPECT_EQ(xp("titan", "70", "perNow = 33.5"), "33.5% | 33.5");
    EXPECT_EQ(xp("titan", "70", "perNow = 12, per = 'abc'"), "12% | none");
    EXPECT_EQ(xp("titan", "70", "resting = true"), "?% | none");
    EXPECT_EQ(xp("titan", "80", "per = 3"), "满级 | 150 | #71e697");
    EXPECT_EQ(xp("retail", "80", "per = 3"), "3% | 3");
    EXPECT_EQ(xp("forever", "90", "per = 3"), "3% | 3");
    EXPECT_EQ(xp("era", "60", "per = 3"), "满级 | 150 | #71e697");
    const Character no_xp = character("titan", src("playerInfo", "{level = 80}"));
    EXPECT_EQ(describe(lower_cell(no_xp, column("xp", std::string("xp")), kNow)), "未采集 | none");

    const Character skills = character(
        "titan", src("MONEY",
                     "{skill = {[356] = {level = 300}, [197] = {level = 450, isMain = true},"
                     " [164] = {level = 375, isMain = true}, [185] = {}}}"));
    auto skill = [&](const Character& row, std::int64_t id) {
        return describe(lower_cell(row, column("skill", id), kNow));
    };
    EXPECT_EQ(skill(skills, 356), "300 | 300");
    EXPECT_EQ(skill(skills, 185), "未学 | none");
    EXPECT_EQ(skill(skills, 129), "未学 | none");
    EXPECT_EQ(skill(skills, 0), "375 · 450 | none");
    const Cell main = lower_cell(skills, column("skill", std::int64_t{0}), kNow);
    ASSERT_EQ(main.parts.size(), 2u);
    EXPECT_EQ(main.parts[0].icon, icon_key("titan", "icon", "trade_blacksmithing"));
    EXPECT_EQ(skill(no_xp, 356), "未采集 | none");
    EXPECT_EQ(skill(no_xp, 0), "未采集 | none");
    EXPECT_EQ(skill(character("titan", src("MONEY", "{skill = {}}")), 0), "未学 | none");
}

TEST(Cells, CurrencyGoldAndTotals) {
    const std::vector<Character> rows = {
        character("titan", src("MONEY",
                               "{money = 1234567, [61] = {count = 5},"
                               "[81] = {count = 1, isItem = true, quest = true}}")),
        character("titan", src("MONEY", "{[61] = {count = 7}}")),
    };
    EXPECT_EQ(describe(currency_cell(rows[0], column("currency", std::int64_t{61}), kNow)),
              "5 | 5");
    EXPECT_EQ(describe(currency_cell(rows[0], column("currency", std::int64_t{81}), kNow)),
              "完成 | 1 | #71e697");
    EXPECT_EQ(describe(currency_cell(rows[1], column("currency", std::int64_t{81}), kNow)),
              "未采集 | none | #9bb0c0");
    EXPECT_EQ(describe(gold_cell(rows[0])), "1,234,567 | 1234567 | #ffda78");
    EXPECT_EQ(describe(gold_cell(rows[1])), "未采集 | none | #ffda78");

    const std::vector<ColumnSpec> columns = {
        column("skill", std::int64_t{0}), column("xp", std::string("xp")),
        column("currency", std::int64_t{61}), column("currency", std::int64_t{81}),
        column("currency", std::int64_t{99})};
    std::vector<std::string> totals;
    for (const Cell& c : total_row(rows, columns)) totals.push_back(describe(c));
    EXPECT_EQ(totals, (std::vector<std::string>{"合计 | none", " | none", " | none", " | none",
                                                "12 | none", "1 * | none", "未采集 * | none",
                                                "1,234,567 * | none | #ffda78"}));
    const std::vector<Character> poor = {rows[1], rows[1]};
    EXPECT_EQ(describe(total_row(poor, {}).back()), "0 * | none | #ffda78");
    const std::vector<Character> rich = {rows[0]};
    EXPECT_EQ(describe(total_row(rich, {}).back()), "1,234,567 | none | #ffda78");
}

}  // namespace
}  // namespace varnel::overview
