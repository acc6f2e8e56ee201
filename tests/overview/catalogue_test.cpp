#include "overview/catalogue.h"

#include <gtest/gtest.h>

#include "overview/lua_reader.h"

namespace varnel::overview {
namespace {

// Characters of one file given as the body of the Corvane table.
std::vector<Character> file(const std::string& body, const std::string& version) {
    const std::string text = "Corvane = {" + body + "}";
    LuaReader reader(text);
    return characters_from_db(reader.read(), version, "acc", 0);
}

std::vector<Character> join(std::vector<Character> a, const std::vector<Character>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string titles(const std::vector<ColumnSpec>& specs) {
    std::string out;
    for (const auto& s : specs) out += (out.empty() ? "" : "|") + column_title(s);
    return out;
}

std::string ids(const std::vector<ColumnSpec>& specs) {
    std::string out;
    for (const auto& s : specs) out += (out.empty() ? "" : ",") + id_text(s.id);
    return out;
}

TEST(Catalogue, FlavoursWithoutCharactersUseTheirCatalogue) {
    struct Case {
        std::string version;
        std::string profile;
        std::size_t raids;
        std::string currencies;
        std::string lower;
    };
    const Case cases[] = {
        {"forever", "IsForever", 3, "3469,3402,1792,3468,515", "主专业|钓鱼|烹饪|急救|双倍经验"},
        {"retail", "IsRetail", 18, "", "双倍经验"},
        {"classic", "IsMOP", 46, "777,396,395,3416,3414,3350,776,752,697,738,402,515,3407,390,1901",
         "主专业|考古学|钓鱼|烹饪|急救|双倍经验"},
        {"titan", "IsTitan", 16, "3403,3406,61,81,241,161,1900,1901",
         "主专业|钓鱼|烹饪|急救|双倍经验"},
        {"anniversary", "IsTBC", 9, "1900,1901", "主专业|钓鱼|烹饪|急救|双倍经验"},
        {"era", "IsVanilla_60", 7, "", "主专业|钓鱼|烹饪|急救|双倍经验"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(catalog_profile({}, c.version).value_or(""), c.profile);
        const ColumnLists lists = columns_for({}, c.version);
        EXPECT_EQ(lists.raids.size(), c.raids);
        if (c.version != "retail") {
            EXPECT_EQ(ids(lists.currencies), c.currencies);
        }
        EXPECT_EQ(titles(lower_columns({}, c.version)), c.lower);
        for (const auto& s : lists.currencies) EXPECT_EQ(s.type, "currency");
    }
    EXPECT_FALSE(catalog_profile({}, "wotlk").has_value());
    // The retail catalogue keeps its own order; its table has only xp before them.
    const ColumnSet retail = overview_columns({}, "retail");
    EXPECT_EQ(retail.currency_table.size(), 1u + 39u);
    EXPECT_EQ(column_title(retail.currency_table[1]), "神话迷雾纹章");
    EXPECT_EQ(column_title(retail.currency_table.back()), "暮刃徽记");
}

TEST(Catalogue, EraProfileFollowsTheChosenColumnsOfAnyCharacter) {
    const auto sod = file("FBCDchoice = {MCsod = true}, playerInfo = {[1] = {A = {}}}", "era");
    const auto forever = file("FBCDchoice = {OLforever = 1}, playerInfo = {[1] = {B = {}}}", "era");
    EXPECT_EQ(catalog_profile(sod, "era").value_or(""), "IsVanilla_Sod");
    EXPECT_EQ(catalog_profile(join(sod, forever), "era").value_or(""), "IsForever");
    EXPECT_EQ(catalog_profile(sod, "titan").value_or(""), "IsTitan");
    EXPECT_EQ(titles(columns_for(sod, "era").raids),
              "黑翼之巢|熔火之心|祖格|风王子|黑龙|蓝龙|卡扎克|Temple|Gno|BD");
}

TEST(Catalogue, RaidColumnsNamesAndLockouts) {
    const ColumnLists mop = columns_for({}, "classic");
    EXPECT_EQ(column_title(mop.raids[0]), "决战奥格瑞玛");
    EXPECT_EQ(column_title(mop.raids[10]), "25巴拉丁监狱");
    EXPECT_EQ(column_title(mop.raids[11]), "10巴拉丁监狱");
    EXPECT_EQ(column_title(mop.raids[12]), "25红玉");

    // The two -100 rows stay two columns but share one selection key.
    const ColumnLists forever = columns_for({}, "forever");
    ASSERT_EQ(titles(forever.raids), "奥妮克希亚|海加尔峰|深穴");
    EXPECT_EQ(raid_key(forever.raids[1]), raid_key(forever.raids[2]));

    // A size-25 lockout of an instance known only at size 10 adds a column; a lockout of an
    // instance with a column of any size never does; unknown instances get a fallback name.
    const auto rows = file(R"(RaidCD = {[1] = {A = {
        {fbId = 568, num = 25, diff = 4, endtime = 1},
        {fbId = 532, num = 10},
        {fbId = 9999, num = 0},
        {fbId = 9998, num = 10, name = "新副本"},
        {fbId = 9998, num = 10, name = "again"},
        {fbId = "603", num = 10},
    }}})",
                           "anniversary");
    const ColumnLists tbc = columns_for(rows, "anniversary");
    EXPECT_EQ(
        titles(tbc.raids),
        "太阳井|黑庙|海山|祖阿曼|风暴|毒蛇|格鲁尔|玛胖|卡拉赞|25人祖阿曼|副本 9999|10人新副本");
    EXPECT_EQ(tbc.raids[9].diff, 4);
    const auto titan = file("RaidCD = {[1] = {A = {{fbId = 603, num = 25, diff = 9}}}}", "titan");
    EXPECT_EQ(columns_for(titan, "titan").raids.size(), 16u);
}

TEST(Catalogue, AddOnColumnDescriptionsReplaceTheCatalogue) {
    const auto rows = file(R"(desktopOverview = {
        raids = {{id = 603, num = 25, name = "自定义"}, {id = "x"}, {id = 603, num = 25, name = "改名"},
                 {id = 533, diff = 3}},
        currencies = {{id = 776, name = "插件名"}, {id = 5, type = "item"}, {id = 42}}},
        MONEY = {[1] = {A = {[42] = {count = 1, name = "自带"}, [7] = {count = 2, isItem = true},
                             [8] = {count = 3}, ["9"] = {count = 1}}}})",
                           "classic");
    const ColumnLists lists = columns_for(rows, "classic");
    EXPECT_EQ(titles(lists.raids), "改名|533");
    const std::string currencies = titles(lists.currencies);
    EXPECT_NE(currencies.find("插件名"), std::string::npos);
    EXPECT_NE(currencies.find("自带"), std::string::npos);
    EXPECT_EQ(currencies.find("战争徽记"), std::string::npos);
    // Unlisted ids follow the flavour's order, ascending.
    EXPECT_EQ(currencies.substr(currencies.rfind("荣誉点数")), "荣誉点数|货币 8|自带");
}

TEST(Catalogue, CurrencyNamesPreferTheCharactersOwnThenTheTables) {
    EXPECT_EQ(titles(columns_for({}, "classic").currencies).find("战争徽记") != std::string::npos,
              true);
    const auto named =
        file("MONEY = {[1] = {A = {[776] = {count = 1, name = \"我的徽记\"}}}}", "classic");
    EXPECT_NE(titles(columns_for(named, "classic").currencies).find("我的徽记"), std::string::npos);
    const auto unnamed =
        file("MONEY = {[1] = {A = {[123456] = {count = 1, name = \"\"}}}}", "retail");
    EXPECT_EQ(column_title(columns_for(unnamed, "retail").currencies.back()), "货币 123456");
}

TEST(Catalogue, DetailColumnsCollectAndOrder) {
    const auto rows = file(R"(
        FBCDchoice = {faction9999 = 1, chengpi = 1, worldBoss3 = 1, factionx = 1},
        options = {roleOverviewShowNote = true},
        playerInfo = {[1] = {A = {}}},
        QuestCD = {[1] = {A = {zzz = {}, huiguweek = {}}}},
        buffCD = {[1] = {A = {[300] = {}, [20] = {}}}},
        bag = {[1] = {A = {faction = {[749] = {name = "X"}, [1000] = {name = "千"},
                                      [999] = {}, [1077] = {name = "新名"}}}}},
    )",
                           "titan");
    EXPECT_EQ(
        titles(upper_columns(rows, "titan")),
        "备注|暴风领主|橙披任务进度|周常|祖格周常|珠宝日常|烹饪日常|钓鱼日常|节日本|日常数量|"
        "灰谷日常|zzz|法术 CD 20|法术 CD 300|专业技能CD|新名|赞达拉部族|海达希亚|霍迪尔之子|"
        "黑锋骑士团|银色北伐军|肯瑞托|龙眠联军|狂心氏族|神谕者|卡鲁亚克|千|声望 999|声望 9999");
    EXPECT_EQ(
        titles(upper_columns({}, "classic")),
        "野牛人|四天神|乌达斯塔|暴风领主|怒之煞|炮舰|橙披任务进度|收菜|烹饪日常|节日本|"
        "专业技能CD|黑王子|皇帝少昊|肯瑞托远征军|神盾守备军|夺日者先锋军|统御先锋军|影踪突袭营|"
        "至尊天神|金莲教|影踪派|卡拉克西|云端翔龙骑士团|阡陌客|垂钓翁|游学者");
    EXPECT_EQ(titles(upper_columns({}, "retail")), "");
    const auto sod =
        file("FBCDchoice = {BWLsod = 1}, tradeSkillCooldown = {[1] = {A = {x = {}}}}", "era");
    EXPECT_EQ(titles(upper_columns(sod, "era")), "炼金转化|制皮筛盐|裁缝洗布");

    // The column set puts the note column first, then raids, then the other details.
    const ColumnSet set = overview_columns(rows, "titan");
    EXPECT_EQ(set.raid_table[0].type, "note");
    EXPECT_EQ(column_title(set.raid_table[1]), "奥杜尔");
    EXPECT_EQ(column_title(set.raid_table[17]), "暴风领主");
}

TEST(Catalogue, DefaultSelection) {
    auto col = [](std::string type, ColumnId id, std::string key = "", double num = 0,
                  double diff = 0) {
        ColumnSpec s;
        s.type = std::move(type);
        s.id = std::move(id);
        s.key = std::move(key);
        s.num = num;
        s.diff = diff;
        return s;
    };
    struct Case {
        ColumnSpec spec;
        int section;
        std::string profile;
        bool shown;
    };
    const Case cases[] = {
        {col("", std::int64_t{2987}, "TG_M"), 0, "IsRetail", true},
        {col("", std::int64_t{2987}, "TG_N"), 0, "IsRetail", false},
        {col("", std::int64_t{2987}, "", 0, 233), 0, "IsRetail", true},
        {col("", std::int64_t{2987}, "", 0, 14), 0, "IsRetail", false},
        {col("raid", std::int64_t{1136}), 0, "IsMOP", true},
        {col("raid", std::int64_t{757}, "", 25), 0, "IsMOP", false},
        {col("raid", std::int64_t{409}, "", 40), 0, "IsVanilla_60", true},
        {col("raid", std::int64_t{409}, "", 20), 0, "IsVanilla_60", false},
        {col("faction", std::int64_t{270}), 0, "IsTitan", true},
        {col("faction", std::int64_t{1077}), 0, "IsTitan", false},
        {col("quest", std::string("week1")), 0, "IsTitan", true},
        {col("profession", std::string("professionCD")), 0, "IsMOP", true},
        {col("profession", std::string("alchemy"), "alchemy"), 0, "IsVanilla_Sod", false},
        {col("note", std::string("note")), 0, "IsTitan", false},
        {col("buff", std::int64_t{20}), 0, "IsTitan", false},
        {col("skill", std::int64_t{0}), 1, "IsTitan", true},
        {col("skill", std::int64_t{356}), 1, "IsTitan", false},
        {col("xp", std::string("xp")), 1, "IsTitan", false},
        {col("", std::int64_t{3403}), 1, "IsTitan", true},
        {col("currency", std::int64_t{61}), 1, "IsTitan", false},
        {col("currency", std::int64_t{776}), 1, "IsMOP", true},
        {col("currency", std::int64_t{776}), 1, "IsVanilla_60", false},
        {col("", std::int64_t{1136}), 0, "Unknown", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(default_selected(c.spec, c.section, c.profile), c.shown)
            << c.spec.type << " " << id_text(c.spec.id) << " " << c.spec.key << " " << c.profile;
    }
}

}  // namespace
}  // namespace varnel::overview
