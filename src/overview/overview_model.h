#pragma once
// The overview window's state without widgets: the configured flavours, the latest scan, the
// flavour, account, realm and search filters, the hidden columns per flavour with their
// defaults, and what one rendering shows (both tables, the status line, the problem list).
// The window feeds it scan results and player choices and draws what it returns.
// Interface thread only.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "addons/flavours.h"
#include "overview/catalogue.h"
#include "overview/column.h"
#include "overview/snapshots.h"
#include "overview/table_model.h"

namespace varnel::overview {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view ALL_ACCOUNTS = "全部子账号";
inline constexpr std::string_view ALL_REALMS = "全部服务器";
inline constexpr std::string_view NO_FLAVOUR = "未设置游戏路径";
inline constexpr std::string_view READING_STATUS = "正在读取本机存档…";
inline constexpr int RETAIL_CURRENCY_MAX_WIDTH = 96;
inline constexpr std::size_t PROBLEM_TEXT_LIMIT = 5000;  // characters

// A drop-down box: its entries and its text.
struct ComboState {
    std::vector<std::string> values;
    std::string value;
    bool operator==(const ComboState&) const = default;
};

enum class FilterBox { flavour, account, realm };

// What a player's filter choice asks the opener to store.
struct FilterChange {
    std::optional<std::string> flavour;  // the new flavour key
    std::optional<Json> filters;         // the whole per-flavour filter map
};

struct TableData {
    std::vector<TableColumn> columns;
    std::vector<TableRow> rows;
};

struct RenderResult {
    TableData raids;
    TableData currencies;
    std::string status;
    std::size_t problems = 0;  // the button "读取问题（{n}）" shows while non-zero
};

class OverviewModel {
  public:
    // A stored selection that is not a map counts as empty.
    OverviewModel(std::string_view initial_flavour, const Json& column_selection,
                  const Json& filter_selection);

    // ---- Inputs ----
    void set_paths(addons::PathRows paths);
    const addons::PathRows& paths() const { return paths_; }
    // One result of the snapshot worker: the characters, or nothing when the scan failed (the
    // previous characters stay), and the problem texts.
    void take_scan(std::optional<std::vector<Character>> characters,
                   std::vector<std::string> problems);
    bool snapshots_ready() const { return snapshots_ready_; }
    const std::vector<Character>& records() const { return records_; }
    const std::vector<std::string>& errors() const { return errors_; }

    // ---- Filters ----
    // Brings the three boxes in line with the paths and the characters; true when the flavour
    // of the hidden columns changed (the column chooser closes then).
    bool update_filters();
    const ComboState& box(FilterBox which) const;
    // A choice in one of the boxes (the text need not be listed; update_filters corrects it).
    FilterChange choose(FilterBox which, std::string_view text);
    void set_search(std::string_view text) { search_ = std::string(text); }
    const std::string& search() const { return search_; }
    // The key of the flavour whose name the flavour box shows, or empty.
    std::string selected_version() const;
    // The characters of the selected flavour, account and realm whose name holds the search
    // text, highest item level first (equal ones in scan order).
    std::vector<const Character*> selected_rows() const;

    // ---- Columns ----
    // The selected flavour's columns and profile (over all its characters).
    const ColumnSet& columns() const;
    std::string profile() const;
    bool column_default_selected(const ColumnSpec& spec, int section) const;
    // The selection key of a column in a section (0 raid table, 1 currency table).
    static SelectionKey key_of(const ColumnSpec& spec, int section);
    bool hidden(const ColumnSpec& spec, int section) const;
    const std::set<SelectionKey>& hidden_set(int section) const {
        return section == 0 ? hidden_raids_ : hidden_currencies_;
    }
    // Shows or hides a column (every column with the same key follows).
    void set_hidden(const ColumnSpec& spec, int section, bool hide);
    // Recomputes the hidden sets from the defaults while the flavour has no stored choice.
    void apply_column_defaults();
    // Stores the hidden columns for the selected flavour; returns the whole per-flavour map.
    Json save_column_selection();
    const Json& column_selection() const { return column_selection_; }
    const Json& filter_selection() const { return filter_selection_; }

    // ---- Rendering ----
    RenderResult render(double now);
    // The problem list as the detail dialog shows it: joined by line feeds, at most 5,000
    // characters.
    std::string problem_text() const;

  private:
    const std::vector<Character>& flavour_rows() const;
    void load_hidden(const std::string& version);

    addons::PathRows paths_;
    std::vector<Character> records_;
    std::vector<std::string> errors_;
    bool snapshots_ready_ = false;
    std::size_t generation_ = 0;  // of records_

    ComboState flavour_, account_, realm_;
    std::string search_;
    Json column_selection_ = Json::object();
    Json filter_selection_ = Json::object();
    std::optional<std::string> filters_version_, columns_version_;
    std::set<SelectionKey> hidden_raids_, hidden_currencies_;

    // Caches of the selected flavour's characters and columns, by (generation, flavour).
    mutable std::size_t cache_generation_ = static_cast<std::size_t>(-1);
    mutable std::string cache_version_;
    mutable std::vector<Character> cache_rows_;
    mutable ColumnSet cache_columns_;
    mutable std::string cache_profile_;
    void refresh_cache() const;
};

// The hidden keys of one flavour as stored in `overview_columns`, and back. Entries of the
// wrong shape are ignored; a `retail` raid key (raid, 2987, size, 16) reads as difficulty 233.
std::set<SelectionKey> stored_raid_keys(const Json& entry, std::string_view version);
std::set<SelectionKey> stored_currency_keys(const Json& entry);
Json raid_keys_json(const std::set<SelectionKey>& keys);
Json currency_keys_json(const std::set<SelectionKey>& keys);

}  // namespace varnel::overview
