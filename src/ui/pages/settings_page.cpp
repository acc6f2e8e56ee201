#include "ui/pages/settings_page.h"

#include "ui/pages/page_parts.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/switch.h"

namespace varnel::ui {

namespace {

// One row of a group: 4 px above, 12 px below, texts 16 px from the panel's sides.
wxBoxSizer* add_row(const PagePanel& group) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    group.rows->AddSpacer(scaled(4));
    group.rows->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, scaled(16));
    group.rows->AddSpacer(scaled(12));
    return row;
}

}  // namespace

SettingsPage::SettingsPage(wxWindow* parent, shell::SettingsPage content)
    : wxPanel(parent, wxID_ANY), content_(std::move(content)) {
    SetBackgroundColour(colour(BG));
    SetSizer(new wxBoxSizer(wxVERTICAL));
    heading(this, u8(content_.heading), u8(content_.subtitle));

    for (const shell::SwitchGroup& group : content_.groups) {
        const PagePanel box = page_panel(this, group.heading, 6, 6);
        for (const shell::SwitchRow& r : group.rows) {
            wxBoxSizer* row = add_row(box);
            row->Add(text_label(box.card, r.label, FG), 0, wxALIGN_CENTER_VERTICAL);
            row->AddStretchSpacer();
            auto* toggle =
                new AppleSwitch(box.card, {}, SwitchStyle{}, [this, key = r.key](bool on) {
                    if (content_.on_switch) content_.on_switch(key, on);
                });
            toggle->set_value(r.on);
            row->Add(toggle, 0, wxALIGN_CENTER_VERTICAL);
            switches_[r.key] = toggle;
        }
        box.card->GetSizer()->AddSpacer(scaled(4));
    }
    const PagePanel tools = page_panel(this, content_.tools_heading, 6, 6);
    for (const shell::ToolRow& tool : content_.tools) {
        wxBoxSizer* row = add_row(tools);
        row->Add(text_label(tools.card, tool.label, FG), 0, wxALIGN_CENTER_VERTICAL);
        row->AddStretchSpacer();
        auto* button = new Button(tools.card, u8(tool.button), ButtonStyle{}, tool.action);
        row->Add(button, 0, wxALIGN_CENTER_VERTICAL);
        tools_.push_back(button);
    }
    tools.card->GetSizer()->AddSpacer(scaled(4));
}

void SettingsPage::set_switch(shell::SwitchKey key, bool on) {
    if (AppleSwitch* s = switch_of(key)) s->set_value(on);
}

AppleSwitch* SettingsPage::switch_of(shell::SwitchKey key) const {
    auto it = switches_.find(key);
    return it == switches_.end() ? nullptr : it->second;
}

Button* SettingsPage::tool_button(std::size_t index) const {
    return index < tools_.size() ? tools_[index] : nullptr;
}

}  // namespace varnel::ui
