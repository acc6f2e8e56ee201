#pragma once
// The column chooser without widgets: the two sections (raid table, currency table), their
// categories with counts, the check boxes of the current category, and the choices "全选",
// "全不选" and "恢复默认". It changes the hidden sets of an OverviewModel; the panel draws it
// and, after each change, has the window store the choice and render. Interface thread only.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "overview/column.h"
#include "overview/overview_model.h"

namespace varnel::overview {

inline constexpr std::string_view CHOOSER_EMPTY_TEXT = "当前版本没有可选列";

struct ColumnGroup {
    std::string name;
    std::vector<ColumnSpec> columns;
};

// The categories of a section that hold at least one of `entries`, each with its columns in
// their given order. A column without a type counts as raid (section 0) or currency (1).
std::vector<ColumnGroup> column_groups(std::span<const ColumnSpec> entries, int section);

struct ChooserBox {
    std::string label;  // the column's name, or its id as text
    bool checked = false;
};

class ColumnChooserModel {
  public:
    explicit ColumnChooserModel(OverviewModel& owner) : owner_(owner) { show_categories(); }

    int section() const { return section_; }
    // Section 0 for "团本进度", 1 for "货币与金币"; the current category is cleared.
    void switch_section(int section);
    const std::vector<ColumnGroup>& groups() const { return groups_; }
    const std::optional<std::string>& category() const { return category_; }
    void select_category(const std::string& name);
    // "团本  3/7": the category's name, two blanks, shown and total columns.
    std::string group_label(const ColumnGroup& group) const;
    // The boxes of the current category, as they are ticked now.
    std::vector<ChooserBox> boxes() const;
    const std::vector<ColumnSpec>& current_columns() const;

    // Each change updates the owner's hidden set; the caller stores and renders afterwards.
    void toggle(std::size_t box, bool checked);
    void select_all() {
        set_all([](const ColumnSpec&) { return true; });
    }
    void select_none() {
        set_all([](const ColumnSpec&) { return false; });
    }
    void restore_defaults();
    // Re-reads the owner's columns (after new data arrived).
    void show_categories();

  private:
    void set_all(const std::function<bool(const ColumnSpec&)>& value);

    OverviewModel& owner_;
    int section_ = 0;
    std::optional<std::string> category_;
    std::vector<ColumnGroup> groups_;
};

}  // namespace varnel::overview
