#include "ui/overview/column_panel.h"

#include <wx/sizer.h>

#include <algorithm>
#include <cmath>

#include "ui/toolkit/button.h"
#include "ui/toolkit/check_box.h"
#include "ui/toolkit/draw.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/segmented.h"

namespace varnel::ui {

namespace ov = overview;

namespace {

constexpr std::string_view CONTENT = "#162731";
constexpr std::string_view OUTLINE = "#315568";
constexpr std::string_view TEXT = "#e7eff5";
constexpr std::string_view CATEGORY_HOVER = "#294655";
constexpr std::string_view FOOTER_FILL = "#203642";

const wxString RAIDS = wxString::FromUTF8("团本进度");
const wxString CURRENCIES = wxString::FromUTF8("货币与金币");

// The widest column name of both tables in the theme font at 12, in logical units, plus 44.
int option_width(const ov::OverviewModel& owner) {
    const wxFont measure = font_at(12, false, scaling());
    int widest = 0;
    const ov::ColumnSet& set = owner.columns();
    for (const auto* list : {&set.raid_table, &set.currency_table})
        for (const ov::ColumnSpec& spec : *list)
            widest = std::max(widest, text_extent(measure, u8(ov::column_title(spec))).x);
    const int logical = static_cast<int>(std::ceil(widest / scaling()));
    return std::max(160, logical + 44);
}

}  // namespace

ColumnPanel::ColumnPanel(wxWindow* parent, ov::OverviewModel& owner, Hooks hooks)
    : RoundedPanel(parent, std::string(CONTENT), std::string(OUTLINE), 10),
      model_(owner),
      hooks_(std::move(hooks)),
      option_width_(option_width(owner)) {
    Card* body = content();
    auto* column = new wxBoxSizer(wxVERTICAL);

    LabelStyle heading;
    heading.size = 16;
    heading.bold = true;
    heading.foreground = std::string(TEXT);
    column->AddSpacer(scaled(12));
    column->Add(new Label(body, u8("显示列"), heading), 0, wxLEFT, scaled(16));
    column->AddSpacer(scaled(8));

    SegmentedStyle seg;
    seg.size = 13;
    seg.selected = std::string(OUTLINE);
    seg.selected_hover = "#3b6478";
    seg.unselected = std::string(FOOTER_FILL);
    seg.unselected_hover = std::string(CATEGORY_HOVER);
    seg.background = std::string(FOOTER_FILL);
    seg.foreground = std::string(TEXT);
    sections_ = new SegmentedSelector(body, {RAIDS, CURRENCIES}, seg, [this](const wxString& v) {
        model_.switch_section(v == RAIDS ? 0 : 1);
        show_categories();
        if (hooks_.resized) hooks_.resized();
    });
    column->Add(sections_, 0, wxLEFT | wxRIGHT, scaled(16));
    column->AddSpacer(scaled(10));

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    categories_ = new wxPanel(body);
    categories_->SetBackgroundColour(colour(CONTENT));
    categories_->SetSizer(new wxBoxSizer(wxVERTICAL));
    options_ = new wxPanel(body);
    options_->SetBackgroundColour(colour(CONTENT));
    middle->Add(categories_, 0, wxRIGHT, scaled(10));
    middle->Add(options_, 1, wxEXPAND);
    column->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, scaled(12));

    auto* footer = new wxBoxSizer(wxHORIZONTAL);
    ButtonStyle small;
    small.width = 74;
    small.height = 28;
    small.size = 12;
    small.fill = std::string(FOOTER_FILL);
    small.hover = std::string(CATEGORY_HOVER);
    small.foreground = std::string(ACCENT);
    small.border_width = 0;
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"全选", [this] { model_.select_all(); }},
        {"全不选", [this] { model_.select_none(); }},
        {"恢复默认", [this] { model_.restore_defaults(); }},
    };
    for (const auto& [text, action] : actions) {
        auto* b = new Button(body, u8(text), small, [this, action = action] {
            action();
            show_options();
            apply();
        });
        footer_buttons_.push_back(b);
        footer->Add(b, 0, wxRIGHT, scaled(3));
    }
    footer->AddStretchSpacer();
    LabelStyle note;
    note.size = 11;
    note.foreground = std::string(MUTED);
    footer->Add(new Label(body, u8("勾选后立即生效"), note), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                scaled(8));
    column->Add(footer, 0, wxEXPAND | wxALL, scaled(12));
    body->SetSizer(column);
    show_categories();
}

int ColumnPanel::display_width() const {
    return static_cast<int>(std::ceil((179 + 3 * option_width_) * scaling()));
}

Button* ColumnPanel::button(const wxString& text) const {
    for (Button* b : footer_buttons_)
        if (b->text() == text) return b;
    return nullptr;
}

void ColumnPanel::refresh() {
    // A rescan every five seconds usually brings the same columns: then only the counts and
    // the ticks follow (the defaults may have moved), without rebuilding the widgets.
    const std::vector<ov::ColumnGroup> before = model_.groups();
    const std::optional<std::string> category = model_.category();
    model_.show_categories();
    const bool same = model_.category() == category &&
                      std::equal(before.begin(), before.end(), model_.groups().begin(),
                                 model_.groups().end(), [](const auto& a, const auto& b) {
                                     return a.name == b.name && a.columns == b.columns;
                                 });
    if (!same) {
        show_categories();
        return;
    }
    update_counts();
    const auto boxes = model_.boxes();
    for (std::size_t i = 0; i < boxes.size() && i < boxes_.size(); ++i)
        if (boxes_[i]->value() != boxes[i].checked) boxes_[i]->set_value(boxes[i].checked);
}

void ColumnPanel::show_categories() {
    model_.show_categories();
    categories_->DestroyChildren();
    category_buttons_.clear();
    wxSizer* sizer = categories_->GetSizer();
    sizer->Clear();
    for (const ov::ColumnGroup& group : model_.groups()) {
        ButtonStyle style;
        style.width = 145;
        style.height = 32;
        style.size = 12;
        style.west = true;
        style.border_width = 0;
        style.foreground = std::string(TEXT);
        style.hover = std::string(CATEGORY_HOVER);
        style.fill =
            model_.category() == group.name ? std::string(CATEGORY_HOVER) : std::string(CONTENT);
        auto* b = new Button(categories_, u8(group.name), style, [this, name = group.name] {
            // Only recoloured: the button that runs this must outlive its own command.
            model_.select_category(name);
            recolour_categories();
            show_options();
            if (hooks_.resized) hooks_.resized();
        });
        category_buttons_.push_back(b);
        sizer->Add(b, 0, wxBOTTOM, scaled(2));
    }
    update_counts();
    show_options();
}

void ColumnPanel::recolour_categories() {
    const auto& groups = model_.groups();
    for (std::size_t i = 0; i < groups.size() && i < category_buttons_.size(); ++i) {
        Options o;
        o.fill = model_.category() == groups[i].name ? std::string(CATEGORY_HOVER)
                                                     : std::string(CONTENT);
        category_buttons_[i]->configure(changed_options(*category_buttons_[i], o));
    }
}

void ColumnPanel::update_counts() {
    const auto& groups = model_.groups();
    for (std::size_t i = 0; i < groups.size() && i < category_buttons_.size(); ++i) {
        Options o;
        o.text = u8(model_.group_label(groups[i]));
        category_buttons_[i]->configure(o);
    }
}

void ColumnPanel::show_options() {
    options_->DestroyChildren();
    boxes_.clear();
    const int width = scaled(option_width_);
    if (model_.current_columns().empty()) {
        LabelStyle empty;
        empty.size = 12;
        empty.foreground = std::string(MUTED);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new Label(options_, u8(ov::CHOOSER_EMPTY_TEXT), empty), 0, wxALL, scaled(12));
        options_->SetSizer(sizer);
    } else {
        auto* grid = new wxFlexGridSizer(3, 0, 0);
        const auto boxes = model_.boxes();
        for (std::size_t n = 0; n < boxes.size(); ++n) {
            CheckBoxStyle style;
            style.size = 12;
            style.foreground = std::string(TEXT);
            auto* box = new CheckBox(options_, u8(boxes[n].label), style, [this, n](bool on) {
                model_.toggle(n, on);
                apply();
            });
            box->set_value(boxes[n].checked);
            box->SetMinSize(wxSize(width - scaled(20), -1));
            boxes_.push_back(box);
            auto* cell = new wxBoxSizer(wxVERTICAL);
            cell->AddSpacer(scaled(8));
            cell->Add(box, 0, wxALIGN_LEFT | wxLEFT | wxRIGHT, scaled(10));
            cell->AddSpacer(scaled(8));
            grid->Add(cell);
        }
        for (int c = 0; c < 3; ++c) grid->AddGrowableCol(c, 1);
        options_->SetSizer(grid);
    }
    options_->SetMinSize(wxSize(3 * width, -1));
    Layout();
    GetSizer()->SetSizeHints(this);
}

void ColumnPanel::apply() {
    update_counts();
    if (hooks_.changed) hooks_.changed();
}

}  // namespace varnel::ui
