#pragma once
// `ColumnPanel`: the column chooser that the "显示列" button lays over the overview window. It
// draws `overview::ColumnChooserModel` (two sections, their categories with counts, a grid of
// check boxes, "全选", "全不选", "恢复默认"); every change goes to the owner at once through
// `changed`, and `resized` asks the owner to place the panel again. The owner destroys it to
// close it. Interface thread only.

#include <functional>
#include <vector>

#include "overview/column_chooser_model.h"
#include "ui/toolkit/panels.h"

namespace varnel::ui {

class Button;
class CheckBox;
class SegmentedSelector;

class ColumnPanel : public RoundedPanel {
  public:
    struct Hooks {
        std::function<void()> changed;  // store the selection, render, place the panel
        std::function<void()> resized;  // place the panel (with a fit of the window)
    };
    ColumnPanel(wxWindow* parent, overview::OverviewModel& owner, Hooks hooks);

    // The width in device pixels: 179 + 3 × the option width, scaled.
    int display_width() const;
    // Re-reads the owner's columns (new data arrived) and redraws.
    void refresh();

    overview::ColumnChooserModel& model() { return model_; }
    SegmentedSelector* sections() const { return sections_; }
    const std::vector<Button*>& category_buttons() const { return category_buttons_; }
    const std::vector<CheckBox*>& boxes() const { return boxes_; }
    Button* button(const wxString& text) const;

  private:
    void show_categories();
    void recolour_categories();
    void update_counts();
    void show_options();
    void apply();

    overview::ColumnChooserModel model_;
    Hooks hooks_;
    int option_width_ = 160;  // logical units
    SegmentedSelector* sections_ = nullptr;
    wxWindow* categories_ = nullptr;
    wxWindow* options_ = nullptr;
    std::vector<Button*> category_buttons_;
    std::vector<CheckBox*> boxes_;
    std::vector<Button*> footer_buttons_;
};

}  // namespace varnel::ui
