#pragma once
// Which columns the two overview tables have for a flavour, their names, order and defaults.
// The catalogue is compiled-in, read-only data; every function is pure and may run on any
// thread. `rows` are the characters of one flavour (all accounts, realms and names).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "overview/column.h"
#include "overview/snapshots.h"

namespace varnel::overview {

// ---- The catalogue tables ----

struct RaidRow {
    std::string_view key;
    std::int64_t id;
    int num = 0;
    int diff = 0;
    std::string_view name = {};  // empty: named from RAID_NAMES
};

struct UpperRow {
    std::string_view type;
    std::string_view id;  // also the row's key
    std::string_view name = {};
};

struct NamedId {
    std::int64_t id;
    std::string_view name = {};
};

struct CatalogueProfile {
    std::string_view name;
    std::span<const RaidRow> raids;
    std::span<const UpperRow> upper;
    std::span<const std::int64_t> factions;
    std::span<const NamedId> faction_names;
    std::span<const NamedId> currencies;
    std::span<const std::string_view> upper_defaults;
    std::span<const std::int64_t> currency_defaults;
};

struct NamedKey {
    std::string_view key;
    std::string_view name;
};

// The profiles, and the named look-ups of the catalogue.
std::span<const CatalogueProfile> catalogue_profiles();
const CatalogueProfile* find_profile(std::string_view name);
std::optional<std::string_view> raid_name(std::int64_t id);
std::optional<std::string_view> currency_name(std::int64_t id);
std::optional<std::string_view> faction_name(std::int64_t id);
std::optional<std::string_view> quest_name(std::string_view key);
std::optional<std::string_view> world_boss_name(std::string_view key);
std::span<const NamedKey> world_bosses();
// Preferred orders by flavour key (empty for a flavour without one).
std::span<const std::int64_t> currency_order(std::string_view version);
std::span<const std::int64_t> faction_order(std::string_view version);
std::span<const std::string_view> quest_order(std::string_view version);

// ---- Columns of a flavour ----

// The profile name for a flavour key, or nothing for an unknown key.
std::optional<std::string_view> catalog_profile(std::span<const Character> rows,
                                                std::string_view version);

struct ColumnLists {
    std::vector<ColumnSpec> raids;       // raid-table columns of type raid
    std::vector<ColumnSpec> currencies;  // currency-table columns of type currency
};
ColumnLists columns_for(std::span<const Character> rows, std::string_view version);

// The detail columns of the raid table (every type but raid).
std::vector<ColumnSpec> upper_columns(std::span<const Character> rows, std::string_view version);
// The skill and xp columns of the currency table.
std::vector<ColumnSpec> lower_columns(std::span<const Character> rows, std::string_view version);

// The full column set of a flavour (the window appends the gold column itself).
struct ColumnSet {
    std::vector<ColumnSpec> raid_table;
    std::vector<ColumnSpec> currency_table;
};
ColumnSet overview_columns(std::span<const Character> rows, std::string_view version);

// Whether a column is shown until the player chooses; section 0 is the raid table, 1 the
// currency table.
bool default_selected(const ColumnSpec& spec, int section, std::string_view profile);

}  // namespace varnel::overview
