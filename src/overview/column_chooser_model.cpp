#include "overview/column_chooser_model.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace varnel::overview {

namespace {

struct GroupDef {
    int section;
    std::string_view name;
    std::array<std::string_view, 2> types;  // empty entries unused
};

constexpr GroupDef GROUPS[] = {
    {0, "团本", {"raid", ""}},
    {0, "世界首领", {"worldBoss", ""}},
    {0, "声望", {"faction", ""}},
    {0, "任务进度", {"quest", "cloak"}},
    {0, "专业冷却", {"profession", ""}},
    {0, "其他", {"note", "buff"}},
    {1, "专业", {"skill", ""}},
    {1, "货币", {"currency", ""}},
    {1, "其他", {"xp", ""}},
};

std::string_view type_in(const ColumnSpec& spec, int section) {
    if (!spec.type.empty()) return spec.type;
    return section == 0 ? "raid" : "currency";
}

}  // namespace

std::vector<ColumnGroup> column_groups(std::span<const ColumnSpec> entries, int section) {
    std::vector<ColumnGroup> out;
    for (const GroupDef& def : GROUPS) {
        if (def.section != section) continue;
        ColumnGroup group{std::string(def.name), {}};
        for (const ColumnSpec& spec : entries) {
            const std::string_view type = type_in(spec, section);
            if (std::find(def.types.begin(), def.types.end(), type) != def.types.end())
                group.columns.push_back(spec);
        }
        if (!group.columns.empty()) out.push_back(std::move(group));
    }
    return out;
}

void ColumnChooserModel::show_categories() {
    const ColumnSet& set = owner_.columns();
    groups_ = column_groups(section_ == 0 ? set.raid_table : set.currency_table, section_);
    const bool known = category_ && std::any_of(groups_.begin(), groups_.end(), [&](const auto& g) {
                           return g.name == *category_;
                       });
    if (!known) category_ = groups_.empty() ? std::nullopt : std::optional(groups_.front().name);
}

void ColumnChooserModel::switch_section(int section) {
    section_ = section == 0 ? 0 : 1;
    category_.reset();
    show_categories();
}

void ColumnChooserModel::select_category(const std::string& name) {
    category_ = name;
    show_categories();
}

std::string ColumnChooserModel::group_label(const ColumnGroup& group) const {
    std::size_t shown = 0;
    for (const ColumnSpec& spec : group.columns)
        if (!owner_.hidden(spec, section_)) ++shown;
    return fmt::format("{}  {}/{}", group.name, shown, group.columns.size());
}

const std::vector<ColumnSpec>& ColumnChooserModel::current_columns() const {
    static const std::vector<ColumnSpec> none;
    for (const ColumnGroup& g : groups_)
        if (category_ && g.name == *category_) return g.columns;
    return none;
}

std::vector<ChooserBox> ColumnChooserModel::boxes() const {
    std::vector<ChooserBox> out;
    for (const ColumnSpec& spec : current_columns())
        out.push_back({column_title(spec), !owner_.hidden(spec, section_)});
    return out;
}

void ColumnChooserModel::toggle(std::size_t box, bool checked) {
    const auto& columns = current_columns();
    if (box >= columns.size()) return;
    owner_.set_hidden(columns[box], section_, !checked);
}

void ColumnChooserModel::set_all(const std::function<bool(const ColumnSpec&)>& value) {
    for (const ColumnSpec& spec : current_columns())
        owner_.set_hidden(spec, section_, !value(spec));
}

void ColumnChooserModel::restore_defaults() {
    set_all(
        [this](const ColumnSpec& spec) { return owner_.column_default_selected(spec, section_); });
}

}  // namespace varnel::overview
