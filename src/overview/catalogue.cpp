#include "overview/catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "overview/lua_text.h"
#include "overview/lua_truth.h"

namespace varnel::overview {

namespace {

template <typename T, typename Span>
bool contains(const Span& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Index in a preference list, or the list's size for an unlisted item.
template <typename Span, typename T>
std::size_t preference(const Span& list, const T& item) {
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), item) - list.begin());
}

std::optional<std::string> nonempty_text(const LuaValue& v) {
    auto text = text_of(v);
    if (text && text->empty()) return std::nullopt;
    return text;
}

ColumnSpec make_column(std::string type, ColumnId id, std::optional<std::string> name) {
    ColumnSpec spec;
    spec.type = std::move(type);
    spec.id = std::move(id);
    spec.name = std::move(name);
    return spec;
}

std::string faction_fallback(std::int64_t id) {
    if (auto name = faction_name(id)) return std::string(*name);
    return fmt::format("声望 {}", id);
}

const CatalogueProfile* profile_of(std::span<const Character> rows, std::string_view version) {
    const auto name = catalog_profile(rows, version);
    return name ? find_profile(*name) : nullptr;
}

}  // namespace

std::optional<std::string_view> catalog_profile(std::span<const Character> rows,
                                                std::string_view version) {
    if (version == "forever") return "IsForever";
    if (version == "retail") return "IsRetail";
    if (version == "titan") return "IsTitan";
    if (version == "anniversary") return "IsTBC";
    if (version == "classic") return "IsMOP";
    if (version != "era") return std::nullopt;
    auto any_key_of = [&](std::string_view profile) {
        const CatalogueProfile* p = find_profile(profile);
        for (const Character& c : rows) {
            for (const LuaEntry& e : c.setting("FBCDchoice")) {
                if (!e.key.is_string()) continue;
                for (const RaidRow& r : p->raids) {
                    if (r.key == e.key.as_string()) return true;
                }
            }
        }
        return false;
    };
    if (any_key_of("IsForever")) return "IsForever";
    if (any_key_of("IsVanilla_Sod")) return "IsVanilla_Sod";
    return "IsVanilla_60";
}

ColumnLists columns_for(std::span<const Character> rows, std::string_view version) {
    const CatalogueProfile* profile = profile_of(rows, version);
    ColumnLists out;

    // Raid columns: an insertion-ordered map; an equal key replaces the value in place.
    using RaidKey = std::tuple<std::int64_t, double, double, std::string>;
    std::vector<std::pair<RaidKey, ColumnSpec>> raids;
    auto put_raid = [&](RaidKey key, ColumnSpec spec) {
        for (auto& [k, v] : raids) {
            if (k == key) {
                v = std::move(spec);
                return;
            }
        }
        raids.emplace_back(std::move(key), std::move(spec));
    };
    for (const Character& c : rows) {
        for (const LuaEntry& e : c.metadata.table("raids")) {
            if (!e.value.is_table()) continue;
            const LuaTable t = e.value.as_table();
            const LuaValue id = t.get("id");
            if (!id.is_integer()) continue;
            ColumnSpec spec = column_from_lua(t);
            put_raid({id.as_integer(), spec.num, spec.diff, ""}, spec);
        }
    }
    if (raids.empty() && profile) {
        for (const RaidRow& r : profile->raids) {
            ColumnSpec spec;
            spec.key = r.key;
            spec.id = r.id;
            spec.num = r.num;
            spec.diff = r.diff;
            if (!r.name.empty()) {
                spec.name = std::string(r.name);
            } else {
                std::string name(raid_name(r.id).value_or(r.key));
                const std::string size = fmt::format("{}", r.num);
                if (r.num != 0 && r.key.starts_with(size)) name = size + name;
                spec.name = name;
            }
            put_raid({r.id, spec.num, spec.diff, spec.key}, spec);
        }
    }
    for (const Character& c : rows) {
        for (const LuaTable& lockout : c.raids) {
            const LuaValue fb = lockout.get("fbId");
            if (!fb.is_integer()) continue;
            const std::int64_t id = fb.as_integer();
            const double num = numeric(lockout.get("num"));
            const double diff = numeric(lockout.get("diff"));
            const bool covered = std::any_of(raids.begin(), raids.end(), [&](const auto& item) {
                const ColumnSpec& s = item.second;
                const auto* sid = std::get_if<std::int64_t>(&s.id);
                return sid && *sid == id && (s.num == 0 || s.num == num) &&
                       (s.diff == 0 || s.diff == diff);
            });
            if (covered) continue;
            std::string name = nonempty_text(lockout.get("name"))
                                   .value_or(raid_name(id) ? std::string(*raid_name(id))
                                                           : fmt::format("副本 {}", id));
            if (num != 0) name = number_text(num) + "人" + name;
            ColumnSpec spec = make_column("", id, name);
            spec.num = num;
            spec.diff = diff;
            put_raid({id, num, diff, ""}, spec);
        }
    }
    for (auto& [k, v] : raids) out.raids.push_back(std::move(v));

    // Currency columns, keyed by (type, id).
    std::vector<std::pair<std::int64_t, ColumnSpec>> currencies;
    auto find_currency = [&](std::int64_t id) -> ColumnSpec* {
        for (auto& [k, v] : currencies) {
            if (k == id) return &v;
        }
        return nullptr;
    };
    for (const Character& c : rows) {
        for (const LuaEntry& e : c.metadata.table("currencies")) {
            if (!e.value.is_table()) continue;
            const LuaTable t = e.value.as_table();
            const LuaValue id = t.get("id");
            if (!id.is_integer()) continue;
            ColumnSpec spec = column_from_lua(t);
            if (!spec.type.empty() && spec.type != "currency") continue;
            spec.type = "currency";
            if (ColumnSpec* existing = find_currency(id.as_integer())) {
                *existing = spec;
            } else {
                currencies.emplace_back(id.as_integer(), spec);
            }
        }
    }
    if (profile) {
        for (const NamedId& row : profile->currencies) {
            if (find_currency(row.id)) continue;
            std::optional<std::string> name;
            if (auto known = currency_name(row.id)) {
                name = std::string(*known);
            } else if (!row.name.empty()) {
                name = std::string(row.name);
            }
            currencies.emplace_back(row.id, make_column("currency", row.id, name));
        }
    }
    for (const Character& c : rows) {
        for (const LuaEntry& e : c.money) {
            if (!e.key.is_integer() || !e.value.is_table()) continue;
            const LuaTable entry = e.value.as_table();
            if (entry.get("isItem").is_true()) continue;
            const std::int64_t id = e.key.as_integer();
            ColumnSpec* spec = find_currency(id);
            if (!spec) {
                currencies.emplace_back(id, make_column("currency", id, std::nullopt));
                spec = &currencies.back().second;
            }
            spec->id = id;
            spec->type = "currency";
            if (auto own = nonempty_text(entry.get("name"))) {
                spec->name = own;
            } else if (!spec->name) {
                spec->name = currency_name(id) ? std::string(*currency_name(id))
                                               : fmt::format("货币 {}", id);
            }
        }
    }
    const auto order = currency_order(version);
    std::stable_sort(currencies.begin(), currencies.end(), [&](const auto& a, const auto& b) {
        return std::make_tuple(preference(order, a.first), a.first, a.second.type) <
               std::make_tuple(preference(order, b.first), b.first, b.second.type);
    });
    for (auto& [k, v] : currencies) out.currencies.push_back(std::move(v));
    return out;
}

std::vector<ColumnSpec> upper_columns(std::span<const Character> rows, std::string_view version) {
    const CatalogueProfile* profile = profile_of(rows, version);
    std::set<std::string> quests;
    std::set<std::string> bosses;
    std::set<std::int64_t> buffs;
    bool profession = false;
    bool cloak = false;
    bool note = false;
    std::vector<std::pair<std::int64_t, ColumnSpec>> factions;
    auto find_faction = [&](std::int64_t id) -> ColumnSpec* {
        for (auto& [k, v] : factions) {
            if (k == id) return &v;
        }
        return nullptr;
    };
    auto add_faction = [&](std::int64_t id, std::string name) -> ColumnSpec& {
        factions.emplace_back(id, make_column("faction", id, std::move(name)));
        return factions.back().second;
    };

    std::vector<ColumnSpec> profession_rows;
    if (profile) {
        for (const UpperRow& row : profile->upper) {
            if (row.type == "quest") quests.emplace(row.id);
            if (row.type == "worldBoss") bosses.emplace(row.id);
            if (row.type == "cloak") cloak = true;
            if (row.type == "profession") {
                profession = true;
                ColumnSpec spec =
                    make_column("profession", std::string(row.id), std::string(row.name));
                spec.key = row.id;
                profession_rows.push_back(spec);
            }
        }
        for (const std::int64_t id : profile->factions) {
            std::string name;
            if (auto known = faction_name(id)) {
                name = *known;
            } else {
                name = fmt::format("声望 {}", id);
                for (const NamedId& n : profile->faction_names) {
                    if (n.id == id) name = n.name;
                }
            }
            add_faction(id, name);
        }
    }

    for (const Character& c : rows) {
        for (const LuaEntry& e : c.setting("FBCDchoice")) {
            if (!e.key.is_string()) continue;
            const std::string_view key = e.key.as_string();
            if (quest_name(key)) quests.emplace(key);
            if (world_boss_name(key)) bosses.emplace(key);
            if (key == "professionCD") profession = true;
            if (key == "chengpi") cloak = true;
            if (key.starts_with("faction") && key.size() > 7) {
                const std::string_view digits = key.substr(7);
                std::int64_t id = 0;
                const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), id);
                const bool all_digits = std::all_of(digits.begin(), digits.end(),
                                                    [](char ch) { return ch >= '0' && ch <= '9'; });
                if (all_digits && r.ec == std::errc() && !find_faction(id)) {
                    add_faction(id, faction_fallback(id));
                }
            }
        }
        for (const LuaEntry& e : c.detail_table("QuestCD")) {
            if (e.key.is_string()) quests.emplace(e.key.as_string());
        }
        for (const LuaEntry& e : c.detail_table("worldBossCD")) {
            if (e.key.is_string()) bosses.emplace(e.key.as_string());
        }
        if (truthy(c.detail("tradeSkillCooldown"))) profession = true;
        if (truthy(c.detail("legendaryCloak"))) cloak = true;
        if (is_one(c.setting("options").get("roleOverviewShowNote"))) note = true;
        for (const LuaEntry& e : c.detail_table("bag").table("faction")) {
            if (!e.key.is_integer() || !e.value.is_table()) continue;
            const std::int64_t id = e.key.as_integer();
            std::string name;
            if (id == 749) {
                name = "海达希亚";
            } else if (auto own = nonempty_text(e.value.as_table().get("name"))) {
                name = *own;
            } else {
                name = faction_fallback(id);
            }
            if (ColumnSpec* existing = find_faction(id)) {
                existing->name = name;
            } else {
                add_faction(id, name);
            }
        }
        for (const LuaEntry& e : c.detail_table("buffCD")) {
            if (e.key.is_integer()) buffs.insert(e.key.as_integer());
        }
    }

    std::vector<ColumnSpec> out;
    if (note) out.push_back(make_column("note", std::string("note"), "备注"));

    auto by_preference = [](std::set<std::string> keys, auto list) {
        std::vector<std::string> sorted(keys.begin(), keys.end());  // text order for the rest
        std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
            return preference(list, a) < preference(list, b);
        });
        return sorted;
    };
    std::vector<std::string_view> boss_order;
    for (const NamedKey& b : world_bosses()) boss_order.push_back(b.key);
    for (const std::string& key : by_preference(bosses, boss_order)) {
        out.push_back(
            make_column("worldBoss", key, std::string(world_boss_name(key).value_or(key))));
    }
    if (cloak) out.push_back(make_column("cloak", std::string("chengpi"), "橙披任务进度"));
    for (const std::string& key : by_preference(quests, quest_order(version))) {
        out.push_back(make_column("quest", key, std::string(quest_name(key).value_or(key))));
    }
    for (const std::int64_t id : buffs) {
        out.push_back(make_column("buff", id, fmt::format("法术 CD {}", id)));
    }
    if (profession) {
        if (profession_rows.empty()) {
            out.push_back(make_column("profession", std::string("professionCD"), "专业技能CD"));
        } else {
            out.insert(out.end(), profession_rows.begin(), profession_rows.end());
        }
    }
    // Factions: the flavour's order first, the rest by their decimal text.
    const auto order = faction_order(version);
    std::sort(factions.begin(), factions.end(), [&](const auto& a, const auto& b) {
        const auto pa = preference(order, a.first);
        const auto pb = preference(order, b.first);
        if (pa != pb) return pa < pb;
        return fmt::format("{}", a.first) < fmt::format("{}", b.first);
    });
    for (auto& [id, spec] : factions) out.push_back(std::move(spec));
    return out;
}

std::vector<ColumnSpec> lower_columns(std::span<const Character>, std::string_view version) {
    std::vector<ColumnSpec> out;
    if (version != "retail") {
        out.push_back(make_column("skill", std::int64_t{0}, "主专业"));
        if (version == "classic") out.push_back(make_column("skill", std::int64_t{794}, "考古学"));
        out.push_back(make_column("skill", std::int64_t{356}, "钓鱼"));
        out.push_back(make_column("skill", std::int64_t{185}, "烹饪"));
        out.push_back(make_column("skill", std::int64_t{129}, "急救"));
    }
    out.push_back(make_column("xp", std::string("xp"), "双倍经验"));
    return out;
}

ColumnSet overview_columns(std::span<const Character> rows, std::string_view version) {
    ColumnSet set;
    ColumnLists lists = columns_for(rows, version);
    std::vector<ColumnSpec> upper = upper_columns(rows, version);
    auto note = std::find_if(upper.begin(), upper.end(),
                             [](const ColumnSpec& s) { return s.type == "note"; });
    if (note != upper.end()) {
        set.raid_table.push_back(*note);
        upper.erase(note);
    }
    set.raid_table.insert(set.raid_table.end(), lists.raids.begin(), lists.raids.end());
    set.raid_table.insert(set.raid_table.end(), upper.begin(), upper.end());
    set.currency_table = lower_columns(rows, version);
    set.currency_table.insert(set.currency_table.end(), lists.currencies.begin(),
                              lists.currencies.end());
    return set;
}

bool default_selected(const ColumnSpec& spec, int section, std::string_view profile_name) {
    const CatalogueProfile* profile = find_profile(profile_name);
    if (!profile) return false;
    const std::string type = spec.type.empty() ? (section == 0 ? "raid" : "currency") : spec.type;
    const auto* int_id = std::get_if<std::int64_t>(&spec.id);
    if (section == 1) {
        if (type == "skill") return int_id && *int_id == 0;
        if (type == "currency") return int_id && contains(profile->currency_defaults, *int_id);
        return false;
    }
    if (type == "raid") {
        if (!spec.key.empty()) return contains(profile->upper_defaults, std::string_view(spec.key));
        if (!int_id) return false;
        return std::any_of(profile->raids.begin(), profile->raids.end(), [&](const RaidRow& r) {
            return contains(profile->upper_defaults, r.key) && r.id == *int_id &&
                   (spec.num == 0 || r.num == spec.num) &&
                   (spec.diff == 0 || r.diff == 0 || r.diff == spec.diff);
        });
    }
    std::string key = spec.key;
    if (key.empty()) key = type == "faction" ? "faction" + id_text(spec.id) : id_text(spec.id);
    return contains(profile->upper_defaults, std::string_view(key));
}

}  // namespace varnel::overview
