#include "overview/cells.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <set>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "overview/lua_text.h"
#include "overview/lua_truth.h"

namespace varnel::overview {

namespace {

// ---- The tables of the cell rules ----

struct Named {
    std::string_view key;
    std::string_view value;
};

constexpr Named CLASS_COLORS[] = {
    {"MAGE", "#69ccf0"},        {"PALADIN", "#f58cba"}, {"DRUID", "#ff7d0a"},
    {"WARRIOR", "#c79c6e"},     {"ROGUE", "#fff569"},   {"PRIEST", "#ffffff"},
    {"SHAMAN", "#0070de"},      {"HUNTER", "#abd473"},  {"WARLOCK", "#9482c9"},
    {"DEATHKNIGHT", "#c41f3b"}, {"MONK", "#00ff96"},    {"EVOKER", "#33937f"},
};

constexpr std::string_view STANDINGS[] = {"仇恨", "敌对", "冷淡", "中立",
                                          "友善", "尊敬", "崇敬", "崇拜"};

struct Profession {
    std::string_view key;
    std::string_view name;
    std::string_view icon;  // empty: by the key's prefix
};

constexpr Profession PROFESSIONS[] = {
    {"alchemy", "炼金转化", "trade_alchemy"},
    {"leatherworking", "制皮筛盐", "trade_leatherworking"},
    {"tailor", "裁缝洗布", "trade_tailoring"},
    {"alchemy_yanjiu", "炼金研究", "trade_alchemy"},
    {"alchemy_zhuanhua", "炼金转化", ""},
    {"inscription_dadiaowen", "大雕文", "inv_inscription_tradeskill01"},
    {"inscription_xiaodiaowen", "小雕文", ""},
    {"jewelcrafting_bingdonglingzhu", "冰冻棱柱", "inv_misc_gem_01"},
    {"forge_taitanjinggang", "泰坦精钢", "trade_mining"},
    {"tailor_fawenbu", "法纹布", ""},
    {"tailor_wuwenbu", "乌纹布", ""},
    {"tailor_yueyingbu", "月影布", ""},
    {"tailor_bingchuanbeibao", "冰川背包", ""},
    {"alchemy_huohuagang", "炼金转化", "trade_alchemy"},
    {"forge_piligangding", "霹雳钢锭", "trade_blacksmithing"},
    {"enchanting_xieshashuijing", "邪煞水晶", "trade_engraving"},
    {"inscription_zhihuijuanzhou", "智慧卷轴", "inv_inscription_tradeskill01"},
    {"jewelcrafting_yanjiu", "珠宝研究", "inv_misc_gem_01"},
    {"jewelcrafting_shenlongzhixin", "神龙之心", ""},
    {"leatherworking_hualizhipi", "华丽制皮", "trade_leatherworking"},
    {"tailoring_diwangsichou", "帝王丝绸", "trade_tailoring"},
    {"engineering_jiade", "贾德的特制能量源", "trade_engineering"},
};

constexpr Named PROFESSION_PREFIX_ICONS[] = {
    {"alchemy", "trade_alchemy"},         {"inscription", "inv_inscription_tradeskill01"},
    {"jewelcrafting", "inv_misc_gem_01"}, {"tailor", "trade_tailoring"},
    {"tailoring", "trade_tailoring"},     {"forge", "trade_mining"},
};

struct Skill {
    std::int64_t id;
    std::string_view name;
    std::string_view icon;
};

constexpr Skill SKILLS[] = {
    {164, "锻造", "trade_blacksmithing"},
    {202, "工程学", "trade_engineering"},
    {171, "炼金术", "trade_alchemy"},
    {165, "制皮", "trade_leatherworking"},
    {197, "裁缝", "trade_tailoring"},
    {333, "附魔", "trade_engraving"},
    {186, "采矿", "trade_mining"},
    {182, "草药学", "trade_herbalism"},
    {393, "剥皮", "inv_misc_pelt_wolf_01"},
    {773, "铭文", "inv_inscription_tradeskill01"},
    {755, "珠宝加工", "inv_misc_gem_01"},
    {794, "考古学", "trade_archaeology"},
    {356, "钓鱼", "trade_fishing"},
    {185, "烹饪", "inv_misc_food_15"},
    {129, "急救", "spell_holy_sealofsacrifice"},
};

constexpr std::string_view CLASS_TOKENS[] = {
    "MAGE",   "PALADIN", "DRUID",       "WARRIOR", "ROGUE",  "PRIEST",     "SHAMAN",
    "HUNTER", "WARLOCK", "DEATHKNIGHT", "MONK",    "EVOKER", "DEMONHUNTER"};

struct TalentIcons {
    std::string_view cls;
    std::array<std::string_view, 3> icons;
};

constexpr TalentIcons TALENT_ICONS[] = {
    {"DEATHKNIGHT",
     {"spell_deathknight_bloodpresence", "spell_deathknight_frostpresence",
      "spell_deathknight_unholypresence"}},
    {"PALADIN", {"spell_holy_holybolt", "spell_holy_devotionaura", "spell_holy_auraoflight"}},
    {"WARRIOR",
     {"ability_warrior_savageblow", "ability_warrior_innerrage",
      "ability_warrior_defensivestance"}},
    {"EVOKER",
     {"ability_evoker_powerswell", "ability_evoker_emeraldblossom",
      "ability_evoker_reversion_green"}},
    {"SHAMAN",
     {"spell_nature_lightning", "spell_nature_lightningshield", "spell_nature_healingwavegreater"}},
    {"HUNTER",
     {"ability_hunter_beasttaming", "ability_marksmanship", "ability_hunter_swiftstrike"}},
    {"DEMONHUNTER",
     {"ability_demonhunter_specdps", "ability_demonhunter_spectank", "classicon_demonhunter_void"}},
    {"MONK",
     {"spell_monk_brewmaster_spec", "spell_monk_mistweaver_spec", "spell_monk_windwalker_spec"}},
    {"ROGUE", {"ability_rogue_eviscerate", "ability_backstab", "ability_stealth"}},
    {"MAGE", {"inv_misc_rune_03", "spell_fire_firebolt02", "spell_frost_frostbolt02"}},
    {"WARLOCK",
     {"spell_shadow_deathcoil", "spell_shadow_metamorphosis", "spell_shadow_rainoffire"}},
    {"PRIEST",
     {"spell_holy_wordfortitude", "spell_holy_guardianspirit", "spell_shadow_shadowwordpain"}},
    {"DRUID", {"spell_nature_starfall", "ability_racial_bearform", "spell_nature_healingtouch"}},
};

constexpr std::array<std::string_view, 4> MODERN_DRUID_ICONS = {
    "spell_nature_starfall", "ability_druid_catform", "ability_racial_bearform",
    "spell_nature_healingtouch"};

// ---- Helpers ----

Cell colored(std::string text, SortValue sort, std::string_view color) {
    Cell c = cell(std::move(text), std::move(sort));
    c.color = std::string(color);
    return c;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<std::string> profession_icon(std::string_view key) {
    for (const Profession& p : PROFESSIONS) {
        if (p.key == key && !p.icon.empty()) return std::string(p.icon);
    }
    const std::string_view prefix = key.substr(0, key.find('_'));
    for (const Named& n : PROFESSION_PREFIX_ICONS) {
        if (n.key == prefix) return std::string(n.value);
    }
    return std::nullopt;
}

std::size_t profession_rank(std::string_view key) {
    for (std::size_t i = 0; i < std::size(PROFESSIONS); ++i) {
        if (PROFESSIONS[i].key == key) return i;
    }
    return std::size(PROFESSIONS);
}

// A number, or a text that holds one.
std::optional<double> to_number(const LuaValue& v) {
    if (auto n = number(v)) return n;
    if (!v.is_string()) return std::nullopt;
    std::string_view s = v.as_string();
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(d)) {
        return std::nullopt;
    }
    return d;
}

std::string general_number(double d) { return fmt::format("{:g}", d); }

std::string item_level_text(const std::optional<double>& level) {
    return level ? number_text(std::floor(*level + 0.5)) : "?";
}

Cell base_name_cell(const Character& row, std::string suffix) {
    const auto level = number(row.info.get("iLevel"));
    Cell c = cell(row.name + " · " + suffix, level.value_or(-1));
    if (auto icon = character_icon(row.version, row.info)) {
        c.icon = icon_key(row.version, "icon", *icon);
    }
    const LuaValue cls = row.info.get("class");
    if (cls.is_string()) {
        for (const Named& n : CLASS_COLORS) {
            if (n.key == cls.as_string()) c.color = std::string(n.value);
        }
    }
    c.tip = row.name + "\n服务器：" + row.realm + "\n子账号：" + row.account + "\n装等：" +
            item_level_text(level);
    return c;
}

}  // namespace

Cell cell(std::string text, SortValue sort) {
    Cell c;
    c.text = std::move(text);
    c.sort = std::move(sort);
    return c;
}

std::string with_separators(double amount) {
    if (!std::isfinite(amount)) return number_text(amount);
    std::string digits =
        amount == std::trunc(amount) ? fmt::format("{:.0f}", amount) : fmt::format("{}", amount);
    if (digits.find_first_of("eE") != std::string::npos) {
        digits = fmt::format("{:f}", amount);  // no exponent form for amounts
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    const bool negative = digits.front() == '-';
    const std::size_t start = negative ? 1 : 0;
    std::size_t end = digits.find('.');
    if (end == std::string::npos) end = digits.size();
    std::string out = digits.substr(0, start);
    for (std::size_t i = start; i < end; ++i) {
        if (i > start && (end - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out + digits.substr(end);
}

std::string remaining(double seconds) {
    if (!(seconds > 0)) seconds = 0;  // NaN and negatives
    seconds = std::min(seconds, 9.0e15);
    const auto s = static_cast<long long>(seconds);
    const long long d = s / 86400;
    const long long h = (s % 86400) / 3600;
    const long long m = (s % 3600) / 60;
    if (d > 0) return fmt::format("{}天 {}小时", d, h);
    return fmt::format("{}小时 {}分", h, m);
}

std::string format_timestamp(std::optional<double> stamp, const char* pattern) {
    if (!stamp || !std::isfinite(*stamp) || std::fabs(*stamp) > 1e12) return "时间未知";
    try {
        const std::tm tm = fmt::localtime(static_cast<std::time_t>(*stamp));
        char buffer[64];
        const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &tm);
        if (n == 0) return "时间未知";
        return std::string(buffer, n);
    } catch (const std::exception&) {
        return "时间未知";
    }
}

std::string currency_text(const LuaValue& value, double now) {
    if (!value.is_table() || value.as_table().get("count").is_nil()) return "未采集";
    const LuaTable t = value.as_table();
    std::string text = with_separators(numeric(t.get("count")));
    if (!t.get("weekCount").is_nil() && !t.get("weekMax").is_nil()) {
        double reset = numeric(t.get("weekResetAt"));
        if (reset == 0) reset = numeric(t.get("weekTimestamp"));
        if (reset != 0 && reset <= now) {
            text += " · 周已重置";
        } else {
            text += " · " + number_text(numeric(t.get("weekCount"))) + "/" +
                    number_text(numeric(t.get("weekMax")));
        }
    }
    return text;
}

std::string plain(const LuaValue& value) {
    if (!truthy(value) || value.is_table()) return "";
    const std::string s = text_of(value).value_or("");
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '|' && i + 1 < s.size()) {
            const char c = s[i + 1];
            if (c == 'c' && i + 10 <= s.size() &&
                std::all_of(s.begin() + i + 2, s.begin() + i + 10, is_hex)) {
                i += 10;
                continue;
            }
            if (c == 'r') {
                i += 2;
                continue;
            }
            if (c == 'H') {
                const std::size_t open = s.find("|h", i + 2);
                const std::size_t close =
                    open == std::string::npos ? std::string::npos : s.find("|h", open + 2);
                if (close != std::string::npos) {
                    out.append(s, open + 2, close - open - 2);
                    i = close + 2;
                    continue;
                }
            }
        }
        out += s[i++];
    }
    return out;
}

std::pair<std::string, std::optional<double>> cooldown(const LuaValue& data, double now) {
    const LuaTable t = table(data);
    const auto end = number(t.get("endtime"));
    if (t.get("ready").is_true() || (end && *end <= now)) return {"就绪", 0.0};
    if (end) return {remaining(*end - now), *end - now};
    return {"未知", std::nullopt};
}

std::optional<std::string> character_icon(std::string_view version, const LuaTable& info) {
    const LuaValue cls_value = info.get("class");
    if (!cls_value.is_string()) return std::nullopt;
    const std::string_view cls = cls_value.as_string();
    std::span<const std::string_view> icons;
    if (cls == "DRUID" && (version == "classic" || version == "retail")) {
        icons = MODERN_DRUID_ICONS;
    } else {
        for (const TalentIcons& t : TALENT_ICONS) {
            if (t.cls == cls) icons = t.icons;
        }
    }
    const LuaValue talent = info.get("talent");
    if (talent.is_number()) {
        const double n = numeric(talent);
        if (n == std::trunc(n) && n >= 1 && n <= static_cast<double>(icons.size())) {
            return std::string(icons[static_cast<std::size_t>(n) - 1]);
        }
    }
    if (std::find(std::begin(CLASS_TOKENS), std::end(CLASS_TOKENS), cls) ==
        std::end(CLASS_TOKENS)) {
        return std::nullopt;
    }
    std::string name = "classicon_";
    for (const char c : cls) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::vector<std::string> overview_icon_names() {
    std::set<std::string> names;
    for (const std::string_view cls : CLASS_TOKENS) {
        std::string name = "classicon_";
        for (const char c : cls)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.insert(name);
    }
    for (const TalentIcons& t : TALENT_ICONS) names.insert(t.icons.begin(), t.icons.end());
    names.insert(MODERN_DRUID_ICONS.begin(), MODERN_DRUID_ICONS.end());
    for (const Profession& p : PROFESSIONS) {
        if (!p.icon.empty()) names.emplace(p.icon);
    }
    for (const Named& n : PROFESSION_PREFIX_ICONS) names.emplace(n.value);
    for (const Skill& s : SKILLS) names.emplace(s.icon);
    return {names.begin(), names.end()};
}

Cell name_cell(const Character& row) {
    return base_name_cell(row, item_level_text(number(row.info.get("iLevel"))));
}

Cell level_name_cell(const Character& row) {
    return base_name_cell(row, text_of(row.info.get("level")).value_or("?"));
}

Cell realm_cell(const Character& row) { return cell(row.realm, row.realm); }

Cell raid_cell(const Character& row, const ColumnSpec& spec, double now) {
    const std::vector<LuaTable> lockouts = active_raids(row, spec, now);
    if (lockouts.empty()) return cell();
    std::vector<std::string> values;
    std::vector<std::string> tips;
    double killed = 0;
    double total = 0;
    for (const LuaTable& raid : lockouts) {
        const double k = numeric(raid.get("killNum"));
        const double n = numeric(raid.get("bossSum"));
        values.push_back(n != 0 ? number_text(k) + "/" + number_text(n) : "已锁定");
        killed += k;
        total += n;
        tips.push_back(column_title(spec) + " · " + text_of(raid.get("num")).value_or("?") +
                       "人 · 难度 " + text_of(raid.get("diff")).value_or("?"));
        tips.push_back("重置：" + format_timestamp(number(raid.get("endtime"))));
        for (const LuaEntry& e : raid.table("killInfo")) {
            if (!e.value.is_table()) continue;
            const LuaTable boss = e.value.as_table();
            const std::string name = text_of(boss.get("name")).value_or("");
            tips.push_back((boss.get("isKilled").is_true() ? "✓ " : "○ ") + name);
        }
    }
    const bool cleared = total != 0 && killed >= total;
    Cell c = colored(join(values, " / "), total != 0 ? killed / total : 0.0,
                     cleared ? COLOR_CLEARED : COLOR_PROGRESS);
    c.badge = std::string(cleared ? BADGE_CLEARED : BADGE_PROGRESS);
    c.tip = join(tips, "\n");
    return c;
}

Cell upper_cell(const Character& row, const ColumnSpec& spec, double now) {
    const std::string& type = spec.type;
    if (type == "note") {
        const std::string text = plain(row.detail("roleOverviewNote"));
        return cell(text, text);
    }
    if (type == "cloak") {
        const std::string text = plain(row.detail("legendaryCloak"));
        return colored(text, text, COLOR_GOLD);
    }
    if (type == "faction") {
        const auto* id = std::get_if<std::int64_t>(&spec.id);
        const LuaValue entry = id ? row.detail_table("bag").table("faction").get(*id) : LuaValue();
        if (!entry.is_table()) return cell();
        const LuaTable t = entry.as_table();
        const double standing = numeric(t.get("standingID"));
        const double current = numeric(t.get("currentValue"));
        std::string name = "未知";
        if (standing == std::trunc(standing) && standing >= 1 && standing <= 8) {
            name = STANDINGS[static_cast<std::size_t>(standing) - 1];
        }
        std::string text = standing == 8 ? name : name + " " + with_separators(current);
        return colored(std::move(text), standing * 1'000'000 + current,
                       standing >= 5 ? COLOR_DONE : COLOR_GOLD);
    }
    if (type == "profession") {
        const std::string column_id = id_text(spec.id);
        std::vector<std::pair<std::string_view, LuaValue>> keys;
        for (const LuaEntry& e : row.detail_table("tradeSkillCooldown")) {
            if (!e.key.is_string()) continue;
            if (column_id != "professionCD" && e.key.as_string() != column_id) continue;
            keys.emplace_back(e.key.as_string(), e.value);
        }
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            const auto ra = profession_rank(a.first);
            const auto rb = profession_rank(b.first);
            if (ra != rb) return ra < rb;
            return ra == std::size(PROFESSIONS) && a.first < b.first;
        });
        const LuaTable choice = row.setting("FBCDchoice");
        Cell c;
        std::vector<std::string> texts;
        std::optional<double> smallest;
        for (const auto& [key, record] : keys) {
            if (is_one(choice.get("ignore_" + std::string(key)))) continue;
            if (!truthy(record)) continue;
            const auto [text, left] = cooldown(record, now);
            CellPart part;
            part.text = text;
            if (auto icon = profession_icon(key)) part.icon = icon_key(row.version, "icon", *icon);
            part.color = std::string(left && *left == 0 ? COLOR_DONE : COLOR_GOLD);
            if (left) smallest = smallest ? std::min(*smallest, *left) : *left;
            texts.push_back(text);
            c.parts.push_back(std::move(part));
        }
        c.text = join(texts, " · ");
        if (smallest) c.sort = *smallest;
        return c;
    }
    if (type == "quest" || type == "worldBoss" || type == "buff") {
        const std::string_view source =
            type == "quest" ? "QuestCD" : (type == "worldBoss" ? "worldBossCD" : "buffCD");
        const LuaTable cds = row.detail_table(source);
        const LuaValue entry = std::holds_alternative<std::int64_t>(spec.id)
                                   ? cds.get(std::get<std::int64_t>(spec.id))
                                   : cds.get(std::string_view(std::get<std::string>(spec.id)));
        if (!entry.is_table() || entry.as_table().empty()) return cell();
        const LuaTable t = entry.as_table();
        const auto end = number(t.get("endtime"));
        if (type == "buff") {
            if (end && *end != 0 && *end > now) return cell(remaining(*end - now), *end);
            return cell();
        }
        if (end && *end <= now) {
            const std::string id = id_text(spec.id);
            if (type == "quest" && row.version == "titan" &&
                (id == "zhubao" || id == "cooking" || id == "fish")) {
                return colored("未完成", 0.0, COLOR_UNFINISHED);
            }
            return cell();
        }
        if (t.get("notFinish").is_true()) return colored("未完成", 0.0, COLOR_UNFINISHED);
        if (!end) return cell();
        const LuaValue count = t.get("count");
        std::string text = count.is_nil() ? "✓" : number_text(numeric(count));
        return colored(std::move(text), numeric(count, 1), COLOR_DONE);
    }
    return cell();
}

Cell lower_cell(const Character& row, const ColumnSpec& spec, double now) {
    if (spec.type == "skill") {
        const LuaValue skill = row.money.get("skill");
        if (skill.is_nil()) return cell("未采集");
        const LuaTable skills = table(skill);
        const auto* id = std::get_if<std::int64_t>(&spec.id);
        if (id && *id != 0) {
            const LuaValue entry = skills.get(*id);
            if (entry.is_table() && !entry.as_table().empty()) {
                const double level = numeric(entry.as_table().get("level"));
                return cell(number_text(level), level);
            }
            return cell("未学");
        }
        std::vector<std::pair<std::int64_t, LuaTable>> main;
        for (const LuaEntry& e : skills) {
            if (e.key.is_integer() && e.value.is_table() &&
                e.value.as_table().get("isMain").is_true()) {
                main.emplace_back(e.key.as_integer(), e.value.as_table());
            }
        }
        std::sort(main.begin(), main.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        Cell c;
        std::vector<std::string> texts;
        for (const auto& [skill_id, record] : main) {
            CellPart part;
            part.text = number_text(numeric(record.get("level")));
            for (const Skill& s : SKILLS) {
                if (s.id == skill_id) part.icon = icon_key(row.version, "icon", s.icon);
            }
            texts.push_back(part.text);
            c.parts.push_back(std::move(part));
        }
        c.text = texts.empty() ? "未学" : join(texts, " · ");
        return c;
    }
    if (spec.type == "xp") {
        const LuaTable xp = table(row.money.get("xp"));
        if (xp.empty()) return cell("未采集");
        int cap = 0;
        if (row.version == "titan") cap = 80;
        if (row.version == "classic") cap = 90;
        if (row.version == "anniversary") cap = 70;
        if (row.version == "era") cap = 60;
        if (cap != 0 && numeric(row.info.get("level")) >= cap) {
            return colored("满级", 150.0, COLOR_DONE);
        }
        const LuaValue per = xp.get("per");
        const LuaValue per_now = xp.get("perNow");
        const LuaValue shown = !per_now.is_nil() ? per_now : per;  // nil stands for "?"
        const LuaValue base = !per.is_nil() ? per : shown;
        auto unknown = [&] {
            const auto n = number(shown);
            std::string text = n ? general_number(*n) : text_of(shown).value_or("?");
            return cell(text + "%");
        };
        const auto base_number = to_number(base);
        if (!base_number) return unknown();
        double percent;
        if (const auto time = number(xp.get("time"))) {
            double rate = xp.get("resting").is_true() ? 1 : 4;
            if (xp.get("isPanda").is_true()) rate /= 2;
            percent = *base_number + std::max(0.0, now - *time) / (28'800 * rate) * 5;
            percent = std::trunc(std::clamp(percent, 0.0, 150.0));
        } else {
            const auto shown_number = to_number(shown);
            if (!shown_number) return unknown();
            percent = *shown_number;
        }
        return cell(general_number(percent) + "%", percent);
    }
    return cell();
}

Cell currency_cell(const Character& row, const ColumnSpec& spec, double now) {
    const auto* id = std::get_if<std::int64_t>(&spec.id);
    const LuaValue entry = id ? row.money.get(*id) : LuaValue();
    const bool known = entry.is_table() && !entry.as_table().get("count").is_nil();
    if (known && entry.as_table().get("isItem").is_true() &&
        entry.as_table().get("quest").is_true()) {
        return colored("完成", numeric(entry.as_table().get("count")), COLOR_DONE);
    }
    Cell c = cell(currency_text(entry, now));
    if (known) {
        c.sort = numeric(entry.as_table().get("count"));
    } else {
        c.color = std::string(COLOR_MUTED);
    }
    return c;
}

Cell gold_cell(const Character& row) {
    const LuaValue money = row.money.get("money");
    if (money.is_nil()) return colored("未采集", {}, COLOR_GOLD);
    const double amount = numeric(money);
    return colored(with_separators(amount), amount, COLOR_GOLD);
}

std::vector<Cell> total_row(std::span<const Character> rows, std::span<const ColumnSpec> columns) {
    std::vector<Cell> out;
    out.push_back(cell("合计"));
    out.push_back(cell());
    for (const ColumnSpec& spec : columns) {
        if (spec.type == "skill" || spec.type == "xp") {
            out.push_back(cell());
            continue;
        }
        const auto* id = std::get_if<std::int64_t>(&spec.id);
        double sum = 0;
        std::size_t known = 0;
        for (const Character& row : rows) {
            const LuaValue entry = id ? row.money.get(*id) : LuaValue();
            if (entry.is_table() && !entry.as_table().get("count").is_nil()) {
                sum += numeric(entry.as_table().get("count"));
                ++known;
            }
        }
        std::string text = known ? with_separators(sum) : "未采集";
        if (known != rows.size()) text += " *";
        out.push_back(cell(text));
    }
    double gold = 0;
    std::size_t with_gold = 0;
    for (const Character& row : rows) {
        const LuaValue money = row.money.get("money");
        if (money.is_nil()) continue;
        gold += numeric(money);
        ++with_gold;
    }
    std::string text = with_separators(gold);
    if (with_gold != rows.size()) text += " *";
    out.push_back(colored(text, {}, COLOR_GOLD));
    return out;
}

}  // namespace varnel::overview
