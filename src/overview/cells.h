#pragma once
// The cells of the two overview tables: text, sort value, colours, badge, icons and tip, made
// from one character, one column and the current time. Pure functions; any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "overview/column.h"
#include "overview/icon_key.h"
#include "overview/snapshots.h"

namespace varnel::overview {

// Colours of the cell rules. An absent colour means the theme's foreground colour.
inline constexpr std::string_view COLOR_DONE = "#71e697";
inline constexpr std::string_view COLOR_GOLD = "#ffda78";
inline constexpr std::string_view COLOR_UNFINISHED = "#9bb0c0";
inline constexpr std::string_view COLOR_CLEARED = "#b5f5c6";
inline constexpr std::string_view BADGE_CLEARED = "#165b38";
inline constexpr std::string_view COLOR_PROGRESS = "#ffdc83";
inline constexpr std::string_view BADGE_PROGRESS = "#594715";
// The theme's muted text colour, for unknown currency amounts.
inline constexpr std::string_view COLOR_MUTED = "#9bb0c0";

// A number, a text, or nothing (sorts after everything else).
using SortValue = std::variant<std::monostate, double, std::string>;

struct CellPart {
    std::string text;
    std::optional<IconKey> icon;
    std::optional<std::string> color;
    bool operator==(const CellPart&) const = default;
};

struct Cell {
    std::string text;
    SortValue sort;
    std::optional<std::string> color;
    std::optional<IconKey> icon;
    std::optional<std::string> badge;
    std::vector<CellPart> parts;
    std::optional<std::string> tip;
    bool operator==(const Cell&) const = default;
};

Cell cell(std::string text = {}, SortValue sort = {});
inline Cell display(std::string text = {}, SortValue sort = {}) {
    return cell(std::move(text), std::move(sort));
}

// ---- Text rules ----
// 1,234,567; non-integral amounts keep their fractional digits.
std::string with_separators(double amount);
// "{d}天 {h}小时" or "{h}小时 {m}分".
std::string remaining(double seconds);
// Local time as "%m-%d %H:%M" by default; "时间未知" when it cannot be converted.
std::string format_timestamp(std::optional<double> stamp, const char* pattern = "%m-%d %H:%M");
std::string currency_text(const LuaValue& value, double now);
// The value as text without the game's colour codes and with links replaced by their text.
std::string plain(const LuaValue& value);
// ("就绪", 0), (remaining, seconds left) or ("未知", nothing).
std::pair<std::string, std::optional<double>> cooldown(const LuaValue& data, double now);

// The class or specialisation icon name of a character, if any.
std::optional<std::string> character_icon(std::string_view version, const LuaTable& info);
// The icon names the overview can ask for (class, specialisation, profession and skill icons).
std::vector<std::string> overview_icon_names();

// ---- Cells ----
Cell name_cell(const Character& row);        // raid table: name · item level
Cell level_name_cell(const Character& row);  // currency table: name · level
Cell realm_cell(const Character& row);
Cell raid_cell(const Character& row, const ColumnSpec& spec, double now);
Cell upper_cell(const Character& row, const ColumnSpec& spec, double now);
Cell lower_cell(const Character& row, const ColumnSpec& spec, double now);
Cell currency_cell(const Character& row, const ColumnSpec& spec, double now);
Cell gold_cell(const Character& row);
// The total row of the currency table for the shown characters: "合计", the realm cell, one
// cell per column of `columns` (the currency table's columns after name and realm), then gold.
std::vector<Cell> total_row(std::span<const Character> rows, std::span<const ColumnSpec> columns);

}  // namespace varnel::overview
