#include "saved_variables_generator.h"

#include <array>
#include <functional>
#include <map>
#include <random>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace varnel::test {

namespace {

constexpr std::array<std::string_view, 24> kSyllables = {
    "风", "云", "雷", "电", "月", "影", "星", "火", "冰", "霜", "龙", "虎",
    "凤", "夜", "晨", "暮", "丶", "灬", "幽", "灵", "血", "刃", "光", "暗"};
constexpr std::array<std::string_view, 8> kClasses = {"MAGE",  "PALADIN", "DRUID",  "WARRIOR",
                                                      "ROGUE", "PRIEST",  "SHAMAN", "HUNTER"};
constexpr std::array<std::string_view, 6> kItemNames = {
    "雷霆之怒，逐风者的祝福之剑",   "埃辛诺斯战刃", "灰烬使者", "霜之哀伤",
    "萨弗拉斯，炎魔拉格纳罗斯之手", "奥术水晶"};
constexpr std::string_view kTooltip =
    "装备：使你的法术和魔法效果所造成的伤害和治疗效果提高最多40点。\\n"
    "使用：恢复375到625点法力值。（2分钟冷却）\\n\\\"传说中的武器\\\"";

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}
    void line(int depth, std::string_view text) {
        out_.append(static_cast<std::size_t>(depth), '\t');
        out_ += text;
        out_ += '\n';
    }
    void open(int depth, std::string_view key) { line(depth, fmt::format("{} = {{", key)); }
    void close(int depth) { line(depth, "},"); }
    void field(int depth, std::string_view key, std::string_view value) {
        line(depth, fmt::format("[\"{}\"] = {},", key, value));
    }

  private:
    std::string& out_;
};

std::string lua_quoted(std::string_view s) { return fmt::format("\"{}\"", s); }

}  // namespace

std::string realistic_saved_variables(std::size_t target_bytes, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string_view> sources = {
        "playerInfo",         "MONEY",   "RaidCD",      "bag",    "equip",
        "tradeSkillCooldown", "QuestCD", "worldBossCD", "buffCD", "legendaryCloak",
        "roleOverviewNote"};
    // Each source gathers its realms and characters as the game would write them.
    std::map<std::string_view, std::string> blocks;
    std::string realm_names;
    std::int64_t realm = 0;
    int in_realm = 0;
    std::size_t total = 0;
    int index = 0;
    const std::int64_t now = 1'735'000'000;
    auto close_realm = [&] {
        for (auto source : sources) Writer(blocks[source]).close(2);
    };
    while (total < target_bytes) {
        if (in_realm == 0) {
            if (realm != 0) close_realm();
            realm = 4500 + static_cast<std::int64_t>(pick(900));
            Writer(realm_names)
                .field(2, std::to_string(realm), lua_quoted("龙之召唤" + std::to_string(realm)));
            // Realm keys are integers, written with brackets.
            for (auto source : sources)
                Writer(blocks[source]).line(2, fmt::format("[{}] = {{", realm));
            in_realm = 20;
        }
        --in_realm;
        std::string name;
        for (std::size_t i = 0, n = 2 + pick(3); i < n; ++i)
            name += kSyllables[pick(kSyllables.size())];
        name += std::to_string(index++);
        const std::string key = fmt::format("[\"{}\"]", name);
        {
            Writer w(blocks["playerInfo"]);
            w.open(3, key);
            w.field(4, "class", lua_quoted(kClasses[pick(kClasses.size())]));
            w.field(4, "talent", std::to_string(1 + pick(3)));
            w.field(4, "iLevel", fmt::format("{}.{}", 400 + pick(100), pick(10000)));
            w.field(4, "level", std::to_string(60 + pick(21)));
            w.field(4, "guild", lua_quoted("<永恒之" + std::string(kSyllables[pick(24)]) + ">"));
            w.close(3);
        }
        {
            Writer w(blocks["MONEY"]);
            w.open(3, key);
            w.field(4, "money", std::to_string(pick(100'000'000'000)));
            for (int c = 0; c < 12; ++c) {
                w.line(4, fmt::format("[{}] = {{", 3400 + c * 7));
                w.field(5, "count", std::to_string(pick(5000)));
                w.field(5, "name",
                        lua_quoted("泰坦余烬碎片之" + std::string(kSyllables[pick(24)])));
                w.field(5, "weekCount", std::to_string(pick(500)));
                w.field(5, "weekMax", "500");
                w.field(5, "weekResetAt",
                        std::to_string(now + static_cast<std::int64_t>(pick(600000))));
                w.close(4);
            }
            w.open(4, "[\"skill\"]");
            for (int s : {164, 197, 356, 185}) {
                w.line(5, fmt::format("[{}] = {{", s));
                w.field(6, "level", std::to_string(pick(451)));
                w.field(6, "isMain", s < 300 ? "true" : "false");
                w.close(5);
            }
            w.close(4);
            w.open(4, "[\"xp\"]");
            w.field(5, "per", fmt::format("{}.{}", pick(150), pick(100)));
            w.field(5, "time", std::to_string(now - static_cast<std::int64_t>(pick(900000))));
            w.field(5, "resting", pick(2) ? "true" : "false");
            w.close(4);
            w.close(3);
        }
        {
            Writer w(blocks["RaidCD"]);
            w.open(3, key);
            for (int r = 0; r < 4; ++r) {
                w.line(4, "{");
                w.field(5, "fbId", std::to_string(600 + pick(40)));
                w.field(5, "num", pick(2) ? "25" : "10");
                w.field(5, "diff", std::to_string(3 + pick(2)));
                w.field(5, "endtime",
                        std::to_string(now + static_cast<std::int64_t>(pick(600000))));
                w.field(5, "killNum", std::to_string(pick(15)));
                w.field(5, "bossSum", "14");
                w.field(5, "name", lua_quoted("奥杜尔"));
                w.open(5, "[\"killInfo\"]");
                for (int b = 1; b <= 14; ++b) {
                    w.line(6, "{");
                    w.field(7, "name",
                            lua_quoted("钢铁议会之" + std::string(kSyllables[pick(24)])));
                    w.field(7, "isKilled", pick(2) ? "true" : "false");
                    w.line(6, fmt::format("}}, -- [{}]", b));
                }
                w.close(5);
                w.line(4, fmt::format("}}, -- [{}]", r + 1));
            }
            w.close(3);
        }
        {
            Writer w(blocks["bag"]);
            w.open(3, key);
            w.open(4, "[\"faction\"]");
            for (int f : {1077, 270, 749, 1119, 1098}) {
                w.line(5, fmt::format("[{}] = {{", f));
                w.field(6, "standingID", std::to_string(1 + pick(8)));
                w.field(6, "currentValue", std::to_string(pick(42000)));
                w.field(6, "maxValue", "42000");
                w.field(6, "name", lua_quoted("破碎残阳"));
                w.close(5);
            }
            w.close(4);
            w.open(4, "[\"items\"]");
            for (int i = 1; i <= 60; ++i) {
                const std::size_t id = 19000 + pick(30000);
                w.line(5, "{");
                w.field(6, "id", std::to_string(id));
                w.field(6, "count", std::to_string(1 + pick(200)));
                w.field(6, "link",
                        fmt::format("\"|cffa335ee|Hitem:{}::::::::80:::::::|h[{}]|h|r\"", id,
                                    kItemNames[pick(kItemNames.size())]));
                w.field(6, "texture", "\"Interface\\\\Icons\\\\INV_Sword_39\"");
                w.field(6, "tooltip", lua_quoted(kTooltip));
                w.line(5, fmt::format("}}, -- [{}]", i));
            }
            w.close(4);
            w.close(3);
        }
        {
            Writer w(blocks["equip"]);
            w.open(3, key);
            for (int slot = 1; slot <= 18; ++slot) {
                w.line(4,
                       fmt::format("\"|cffa335ee|Hitem:{}::::::::80:::::::|h[{}]|h|r\", -- [{}]",
                                   40000 + pick(9000), kItemNames[pick(kItemNames.size())], slot));
            }
            w.close(3);
        }
        {
            Writer w(blocks["tradeSkillCooldown"]);
            w.open(3, key);
            for (std::string_view p : {"alchemy", "tailor_fawenbu", "jewelcrafting_yanjiu"}) {
                w.open(4, fmt::format("[\"{}\"]", p));
                w.field(5, "endtime", std::to_string(now + static_cast<std::int64_t>(pick(90000))));
                w.field(5, "ready", pick(2) ? "true" : "false");
                w.close(4);
            }
            w.close(3);
        }
        {
            Writer w(blocks["QuestCD"]);
            w.open(3, key);
            for (std::string_view q : {"week1", "zhubao", "cooking", "fish", "holiday"}) {
                w.open(4, fmt::format("[\"{}\"]", q));
                w.field(5, "endtime", std::to_string(now + static_cast<std::int64_t>(pick(90000))));
                w.field(5, "count", std::to_string(pick(5)));
                w.close(4);
            }
            w.close(3);
        }
        Writer(blocks["worldBossCD"]).line(3, key + " = {},");
        {
            Writer w(blocks["buffCD"]);
            w.open(3, key);
            w.line(4,
                   fmt::format("[{}] = {{[\"endtime\"] = {}}},", 20000 + pick(5000), now + 3600));
            w.close(3);
        }
        Writer(blocks["legendaryCloak"]).field(3, name, lua_quoted("|cffff8000橙色披风|r 8/11"));
        Writer(blocks["roleOverviewNote"]).field(3, name, lua_quoted("主号 · 每周必打"));
        total = 0;
        for (const auto& [source, text] : blocks) total += text.size();
    }
    close_realm();
    std::string out = "\nCorvane = {\n";
    Writer w(out);
    w.open(1, "[\"realmName\"]");
    out += realm_names;
    w.close(1);
    for (auto source : sources) {
        w.line(1, fmt::format("[\"{}\"] = {{", source));
        out += blocks[source];
        w.close(1);
    }
    w.open(1, "[\"options\"]");
    w.field(2, "roleOverviewShowNote", "1");
    w.close(1);
    w.open(1, "[\"FBCDchoice\"]");
    w.field(2, "ULDtitan", "true");
    w.field(2, "ignore_alchemy", "1");
    w.close(1);
    w.open(1, "[\"desktopOverview\"]");
    w.open(2, "[\"currencies\"]");
    w.line(3, "{[\"id\"] = 3403, [\"name\"] = \"泰坦余烬\"}, -- [1]");
    w.close(2);
    w.close(1);
    out += "}\n";
    return out;
}

std::string hostile_saved_variables(std::uint64_t seed, int max_depth) {
    std::mt19937_64 rng(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto chance = [&](int percent) { return static_cast<int>(pick(100)) < percent; };
    auto ws = [&]() -> std::string {
        static constexpr std::array<std::string_view, 12> kGaps = {"",
                                                                   " ",
                                                                   "\t",
                                                                   "\n",
                                                                   "\r\n",
                                                                   " \f\v ",
                                                                   " -- line comment\n",
                                                                   "--[[ long ]]",
                                                                   "--[==[ ]] ]=] still ]==]",
                                                                   "--\n",
                                                                   " --[[\n多行\n注释]] ",
                                                                   "--[===[]===]"};
        std::string out;
        for (int i = 0, n = static_cast<int>(pick(3)); i < n; ++i) out += kGaps[pick(kGaps.size())];
        return out;
    };
    auto string_literal = [&]() {
        static constexpr std::array<std::string_view, 16> kPieces = {"abc",
                                                                     "中文",
                                                                     "😀",
                                                                     "\\n",
                                                                     "\\t",
                                                                     "\\\\",
                                                                     "\\65\\066",
                                                                     "\\228\\189\\160",
                                                                     "\\a\\b\\f\\v\\r",
                                                                     "\\\n",
                                                                     "\\\r\n",
                                                                     "\\0",
                                                                     "x y",
                                                                     "|cff00ff00绿|r",
                                                                     "\\127",
                                                                     "é"};
        const char quote = chance(50) ? '"' : '\'';
        std::string s(1, quote);
        for (int i = 0, n = static_cast<int>(pick(5)); i < n; ++i)
            s += kPieces[pick(kPieces.size())];
        s += quote == '"' ? (chance(30) ? "'" : "") : (chance(30) ? "\"" : "");
        s += chance(20) ? (quote == '"' ? "\\\"" : "\\'") : "";
        s += quote;
        return s;
    };
    auto number_literal = [&]() -> std::string {
        switch (pick(10)) {
            case 0:
                return std::to_string(pick(1'000'000'000'000));
            case 1:
                return fmt::format("0x{:X}", pick(1 << 30));
            case 2:
                return fmt::format("0x{:x}", pick(1 << 20));
            case 3:
                return fmt::format("{}.{}", pick(1000), pick(1000));
            case 4:
                return fmt::format("{}.", pick(1000));
            case 5:
                return fmt::format(".{}", 1 + pick(999));
            case 6:
                return fmt::format("{}e{}", 1 + pick(9), pick(20));
            case 7:
                return fmt::format("{}.{}E-{}", pick(10), pick(100), pick(30));
            case 8:
                return fmt::format("{}e+{}", pick(100), pick(5));
            default:
                return std::to_string(pick(100));
        }
    };
    auto identifier = [&]() {
        static constexpr std::string_view kStart = "abcxyzABCXYZ_";
        static constexpr std::string_view kRest = "abcXYZ019_";
        std::string s(1, kStart[pick(kStart.size())]);
        for (int i = 0, n = static_cast<int>(pick(6)); i < n; ++i) s += kRest[pick(kRest.size())];
        // Keep clear of Lua's reserved words.
        return "k" + s;
    };
    std::string out;
    std::size_t budget = 3000;
    // The value grammar, written with an explicit depth bound.
    std::function<void(int)> value = [&](int depth) {
        if (budget > 0) --budget;
        const bool can_nest = depth < max_depth && budget > 0;
        const int kind = static_cast<int>(pick(can_nest ? 8 : 5));
        if (kind == 0) {
            out += string_literal();
        } else if (kind == 1) {
            if (chance(30)) out += "-" + std::string(chance(50) ? " " : "");
            out += number_literal();
        } else if (kind == 2) {
            out += chance(50) ? "true" : "false";
        } else if (kind == 3) {
            out += chance(50) ? "nil" : "'短'";
        } else if (kind == 4) {
            out += number_literal();
        } else {
            out += "{";
            const bool positional = chance(50);
            const int fields = static_cast<int>(pick(depth > 3 ? 4 : 12));
            std::vector<std::string> names;
            for (int f = 0; f < fields; ++f) {
                out += ws();
                const int field_kind = static_cast<int>(pick(positional ? 4 : 3));
                if (field_kind == 0) {
                    if (!names.empty() && chance(30)) {
                        out += names[pick(names.size())];  // a repeated key
                    } else {
                        names.push_back(identifier());
                        out += names.back();
                    }
                    out += ws() + "=" + ws();
                } else if (field_kind == 1) {
                    out += "[" + ws();
                    switch (pick(4)) {
                        case 0:
                            out += string_literal();
                            break;
                        // Away from positional indexes, whose order of storing Lua decides.
                        case 1:
                            out += std::to_string(1000 + pick(100));
                            break;
                        case 2:
                            out += fmt::format("{}.5", pick(100));
                            break;
                        default:
                            out += "-" + std::to_string(pick(100));
                            break;
                    }
                    out += ws() + "]" + ws() + "=" + ws();
                } else if (field_kind == 2 && !positional) {
                    out += fmt::format("[{}.0]", 2000 + pick(10)) + ws() + "=" + ws();
                }
                value(depth + 1);
                out += ws();
                if (f + 1 < fields || chance(50)) out += chance(70) ? "," : ";";
            }
            out += ws() + "}";
        }
    };
    if (chance(20)) out += "\xEF\xBB\xBF";
    out += ws() + "Corvane" + ws() + "=" + ws() + "{";
    // A chain to the full depth, then random content.
    std::string closing;
    for (int d = 1; d < max_depth; ++d) {
        out += "{" + ws();
        closing += "}";
    }
    out += "'deep'" + closing + ",";
    const int fields = 5 + static_cast<int>(pick(20));
    for (int f = 0; f < fields; ++f) {
        out += ws() + identifier() + ws() + "=" + ws();
        value(1);
        out += ",";
    }
    out += ws() + "}" + ws();
    if (chance(50)) out += ";" + ws();
    return out;
}

}  // namespace varnel::test
