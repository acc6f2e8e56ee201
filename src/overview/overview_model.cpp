#include "overview/overview_model.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/text.h"

namespace varnel::overview {

namespace {

std::string version_key(std::string_view name) {
    for (const auto& [key, display] : VERSIONS)
        if (display == name) return std::string(key);
    return {};
}

bool is_raid_type(const ColumnSpec& spec) { return spec.type.empty() || spec.type == "raid"; }
bool is_currency_type(const ColumnSpec& spec) {
    return spec.type.empty() || spec.type == "currency";
}

// A stored key element: a text or a number; anything else spoils the entry.
std::optional<ColumnId> stored_id(const Json& value) {
    if (value.is_string()) return ColumnId{value.get<std::string>()};
    if (value.is_number_integer()) return ColumnId{value.get<std::int64_t>()};
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e18)
            return ColumnId{static_cast<std::int64_t>(d)};
        return ColumnId{fmt::format("{}", d)};
    }
    return std::nullopt;
}

std::optional<std::string> stored_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (auto id = stored_id(value)) return id_text(*id);
    return std::nullopt;
}

std::optional<double> stored_number(const Json& value) {
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? d : 0.0;
    }
    if (value.is_string()) {
        try {
            std::size_t used = 0;
            const std::string s = value.get<std::string>();
            const double d = std::stod(s, &used);
            return used == s.size() && std::isfinite(d) ? d : 0.0;
        } catch (const std::exception&) {
            return 0.0;
        }
    }
    return std::nullopt;
}

Json id_json(const ColumnId& id) {
    if (const auto* n = std::get_if<std::int64_t>(&id)) return *n;
    return std::get<std::string>(id);
}

Json number_json(double d) {
    if (d == std::trunc(d) && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
    return d;
}

// The first `limit` characters of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count++ == limit) return text.substr(0, i);
    }
    return text;
}

Cell without_tip(Cell cell) {
    cell.tip.reset();
    return cell;
}

}  // namespace

std::set<SelectionKey> stored_raid_keys(const Json& entry, std::string_view version) {
    std::set<SelectionKey> keys;
    if (!entry.is_object()) return keys;
    auto it = entry.find("raids");
    if (it == entry.end() || !it->is_array()) return keys;
    for (const Json& item : *it) {
        if (!item.is_array() || item.size() != 4) continue;
        auto type = stored_text(item[0]);
        auto id = stored_id(item[1]);
        auto num = stored_number(item[2]);
        auto diff = stored_number(item[3]);
        if (!type || !id || !num || !diff) continue;
        SelectionKey key{*type, *id, *num, *diff};
        // Instance 2987 changed its difficulty id in retail; older choices name the old one.
        if (version == "retail" && key.type == "raid" && key.id == ColumnId{std::int64_t{2987}} &&
            key.diff == 16)
            key.diff = 233;
        keys.insert(std::move(key));
    }
    return keys;
}

std::set<SelectionKey> stored_currency_keys(const Json& entry) {
    std::set<SelectionKey> keys;
    if (!entry.is_object()) return keys;
    auto it = entry.find("currencies");
    if (it == entry.end() || !it->is_array()) return keys;
    for (const Json& item : *it) {
        if (!item.is_array() || item.size() != 2) continue;
        auto type = stored_text(item[0]);
        auto id = stored_id(item[1]);
        if (!type || !id) continue;
        keys.insert(SelectionKey{*type, *id, 0, 0});
    }
    return keys;
}

Json raid_keys_json(const std::set<SelectionKey>& keys) {
    Json out = Json::array();
    for (const SelectionKey& k : keys)
        out.push_back(
            Json::array({k.type, id_json(k.id), number_json(k.num), number_json(k.diff)}));
    return out;
}

Json currency_keys_json(const std::set<SelectionKey>& keys) {
    Json out = Json::array();
    for (const SelectionKey& k : keys) out.push_back(Json::array({k.type, id_json(k.id)}));
    return out;
}

OverviewModel::OverviewModel(std::string_view initial_flavour, const Json& column_selection,
                             const Json& filter_selection) {
    if (column_selection.is_object()) column_selection_ = column_selection;
    if (filter_selection.is_object()) filter_selection_ = filter_selection;
    flavour_.value = std::string(version_name(initial_flavour));
    account_.value = std::string(ALL_ACCOUNTS);
    realm_.value = std::string(ALL_REALMS);
}

void OverviewModel::set_paths(addons::PathRows paths) { paths_ = std::move(paths); }

void OverviewModel::take_scan(std::optional<std::vector<Character>> characters,
                              std::vector<std::string> problems) {
    if (characters) {
        records_ = std::move(*characters);
        snapshots_ready_ = true;
        ++generation_;
    }
    errors_ = std::move(problems);
}

const ComboState& OverviewModel::box(FilterBox which) const {
    switch (which) {
        case FilterBox::flavour:
            return flavour_;
        case FilterBox::account:
            return account_;
        case FilterBox::realm:
            break;
    }
    return realm_;
}

std::string OverviewModel::selected_version() const { return version_key(flavour_.value); }

void OverviewModel::refresh_cache() const {
    const std::string version = selected_version();
    if (cache_generation_ == generation_ && cache_version_ == version) return;
    cache_generation_ = generation_;
    cache_version_ = version;
    cache_rows_.clear();
    for (const Character& c : records_)
        if (!version.empty() && c.version == version) cache_rows_.push_back(c);
    cache_columns_ = version.empty() ? ColumnSet{} : overview_columns(cache_rows_, version);
    cache_profile_ = std::string(catalog_profile(cache_rows_, version).value_or(""));
}

const std::vector<Character>& OverviewModel::flavour_rows() const {
    refresh_cache();
    return cache_rows_;
}

const ColumnSet& OverviewModel::columns() const {
    refresh_cache();
    return cache_columns_;
}

std::string OverviewModel::profile() const {
    refresh_cache();
    return cache_profile_;
}

bool OverviewModel::update_filters() {
    // 1. The configured flavours.
    flavour_.values.clear();
    for (const auto& [key, name] : VERSIONS)
        for (const auto& row : paths_)
            if (row.first == key) {
                flavour_.values.emplace_back(name);
                break;
            }
    if (std::find(flavour_.values.begin(), flavour_.values.end(), flavour_.value) ==
        flavour_.values.end())
        flavour_.value =
            flavour_.values.empty() ? std::string(NO_FLAVOUR) : flavour_.values.front();
    const std::string version = selected_version();

    // 2. The stored filters of a flavour shown for the first time.
    if (snapshots_ready_ && filters_version_ != version) {
        account_.value = std::string(ALL_ACCOUNTS);
        realm_.value = std::string(ALL_REALMS);
        if (auto it = filter_selection_.find(version);
            !version.empty() && it != filter_selection_.end() && it->is_object()) {
            if (auto a = it->find("account"); a != it->end() && a->is_string())
                account_.value = a->get<std::string>();
            if (auto r = it->find("realm"); r != it->end() && r->is_string())
                realm_.value = r->get<std::string>();
        }
        filters_version_ = version;
    }

    // 3. The accounts and realms of the flavour's characters.
    const auto& rows = flavour_rows();
    std::set<std::string> accounts, realms;
    for (const Character& c : rows) accounts.insert(c.account);
    account_.values.assign(1, std::string(ALL_ACCOUNTS));
    account_.values.insert(account_.values.end(), accounts.begin(), accounts.end());
    if (!accounts.count(account_.value)) account_.value = std::string(ALL_ACCOUNTS);
    for (const Character& c : rows)
        if (account_.value == ALL_ACCOUNTS || c.account == account_.value) realms.insert(c.realm);
    realm_.values.assign(1, std::string(ALL_REALMS));
    realm_.values.insert(realm_.values.end(), realms.begin(), realms.end());
    if (!realms.count(realm_.value)) realm_.value = std::string(ALL_REALMS);

    // 4. The hidden columns of the flavour.
    bool columns_changed = false;
    if (columns_version_ != version) {
        columns_changed = true;
        columns_version_ = version;
        load_hidden(version);
    }
    // 5.
    apply_column_defaults();
    return columns_changed;
}

void OverviewModel::load_hidden(const std::string& version) {
    hidden_raids_.clear();
    hidden_currencies_.clear();
    auto it = column_selection_.find(version);
    if (version.empty() || it == column_selection_.end()) return;
    hidden_raids_ = stored_raid_keys(*it, version);
    hidden_currencies_ = stored_currency_keys(*it);
}

FilterChange OverviewModel::choose(FilterBox which, std::string_view text) {
    FilterChange change;
    const std::string before = selected_version();
    switch (which) {
        case FilterBox::flavour:
            flavour_.value = std::string(text);
            break;
        case FilterBox::account:
            account_.value = std::string(text);
            break;
        case FilterBox::realm:
            realm_.value = std::string(text);
            break;
    }
    update_filters();
    const std::string version = selected_version();
    if (which == FilterBox::flavour && !version.empty() && version != before)
        change.flavour = version;
    if (snapshots_ready_ && !version.empty()) {
        const Json record = {{"account", account_.value}, {"realm", realm_.value}};
        auto it = filter_selection_.find(version);
        if (it == filter_selection_.end() || *it != record) {
            filter_selection_[version] = record;
            change.filters = filter_selection_;
        }
    }
    return change;
}

std::vector<const Character*> OverviewModel::selected_rows() const {
    const auto& rows = flavour_rows();
    // Blanks around the search text do not count; case is folded on both sides.
    std::string_view needle = search_;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!needle.empty() && blank(needle.front())) needle.remove_prefix(1);
    while (!needle.empty() && blank(needle.back())) needle.remove_suffix(1);
    // The ideographic space counts as a blank too.
    const std::string_view wide = "\xE3\x80\x80";
    while (needle.starts_with(wide)) needle.remove_prefix(wide.size());
    while (needle.ends_with(wide)) needle.remove_suffix(wide.size());
    const std::string folded = platform::fold_case(needle);

    std::vector<const Character*> out;
    for (const Character& c : rows) {
        if (account_.value != ALL_ACCOUNTS && c.account != account_.value) continue;
        if (realm_.value != ALL_REALMS && c.realm != realm_.value) continue;
        if (!folded.empty() && platform::fold_case(c.name).find(folded) == std::string::npos)
            continue;
        out.push_back(&c);
    }
    std::stable_sort(out.begin(), out.end(), [](const Character* a, const Character* b) {
        return numeric(a->info.get("iLevel"), -1) > numeric(b->info.get("iLevel"), -1);
    });
    return out;
}

SelectionKey OverviewModel::key_of(const ColumnSpec& spec, int section) {
    return section == 0 ? raid_key(spec) : currency_key(spec);
}

bool OverviewModel::column_default_selected(const ColumnSpec& spec, int section) const {
    return default_selected(spec, section, profile());
}

bool OverviewModel::hidden(const ColumnSpec& spec, int section) const {
    return hidden_set(section).count(key_of(spec, section)) != 0;
}

void OverviewModel::set_hidden(const ColumnSpec& spec, int section, bool hide) {
    auto& set = section == 0 ? hidden_raids_ : hidden_currencies_;
    if (hide)
        set.insert(key_of(spec, section));
    else
        set.erase(key_of(spec, section));
}

void OverviewModel::apply_column_defaults() {
    const std::string version = selected_version();
    if (version.empty() || column_selection_.contains(version)) return;
    hidden_raids_.clear();
    hidden_currencies_.clear();
    const ColumnSet& set = columns();
    const std::string prof = profile();
    for (const ColumnSpec& spec : set.raid_table)
        if (!default_selected(spec, 0, prof)) hidden_raids_.insert(raid_key(spec));
    for (const ColumnSpec& spec : set.currency_table)
        if (!default_selected(spec, 1, prof)) hidden_currencies_.insert(currency_key(spec));
}

Json OverviewModel::save_column_selection() {
    const std::string version = selected_version();
    if (version.empty()) return column_selection_;
    column_selection_[version] = Json{{"raids", raid_keys_json(hidden_raids_)},
                                      {"currencies", currency_keys_json(hidden_currencies_)}};
    return column_selection_;
}

RenderResult OverviewModel::render(double now) {
    RenderResult out;
    apply_column_defaults();
    const std::string version = selected_version();
    const ColumnSet& set = columns();
    std::vector<ColumnSpec> raid_cols, currency_cols;
    for (const ColumnSpec& spec : set.raid_table)
        if (!hidden(spec, 0)) raid_cols.push_back(spec);
    for (const ColumnSpec& spec : set.currency_table)
        if (!hidden(spec, 1)) currency_cols.push_back(spec);

    out.raids.columns = {{"角色 / 装等", {}}, {"服务器", {}}};
    for (const ColumnSpec& spec : raid_cols) out.raids.columns.push_back({column_title(spec), {}});
    out.currencies.columns = {{"角色 / 等级", {}}, {"服务器", {}}};
    for (const ColumnSpec& spec : currency_cols) {
        TableColumn column{column_title(spec), {}};
        if (version == "retail" && is_currency_type(spec))
            column.max_width = RETAIL_CURRENCY_MAX_WIDTH;
        out.currencies.columns.push_back(std::move(column));
    }
    out.currencies.columns.push_back({"金币", {}});

    const std::vector<const Character*> shown = selected_rows();
    std::vector<Character> shown_rows;
    shown_rows.reserve(shown.size());
    for (const Character* c : shown) {
        TableRow raid;
        raid.cells.reserve(raid_cols.size() + 2);
        raid.cells.push_back(name_cell(*c));
        raid.cells.push_back(realm_cell(*c));
        for (const ColumnSpec& spec : raid_cols)
            raid.cells.push_back(is_raid_type(spec) ? raid_cell(*c, spec, now)
                                                    : without_tip(upper_cell(*c, spec, now)));
        out.raids.rows.push_back(std::move(raid));

        TableRow money;
        money.cells.reserve(currency_cols.size() + 3);
        money.cells.push_back(level_name_cell(*c));
        money.cells.push_back(realm_cell(*c));
        for (const ColumnSpec& spec : currency_cols)
            money.cells.push_back(is_currency_type(spec) ? currency_cell(*c, spec, now)
                                                         : without_tip(lower_cell(*c, spec, now)));
        money.cells.push_back(gold_cell(*c));
        out.currencies.rows.push_back(std::move(money));
        shown_rows.push_back(*c);
    }
    if (!shown_rows.empty()) {
        TableRow total;
        total.cells = total_row(shown_rows, currency_cols);
        total.total = true;
        out.currencies.rows.push_back(std::move(total));
    }

    out.status =
        paths_.empty() ? "请先在主界面设置游戏路径" : fmt::format("当前 {} 个角色", shown.size());
    if (!errors_.empty()) out.status += fmt::format(" · {} 个读取问题", errors_.size());
    out.status += " · 本机 Corvane 存档";
    out.problems = errors_.size();
    return out;
}

std::string OverviewModel::problem_text() const {
    std::string text;
    for (std::size_t i = 0; i < errors_.size(); ++i) {
        if (i) text += '\n';
        text += errors_[i];
    }
    return first_characters(text, PROBLEM_TEXT_LIMIT);
}

}  // namespace varnel::overview
