#include "ui/pages/addon_versions.h"

#include <wx/sizer.h>

#include "addons/flavours.h"
#include "addons/versions.h"
#include "ui/pages/page_parts.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"

namespace varnel::ui {

namespace {

std::string_view tone_colour(addons::CellTone tone) {
    switch (tone) {
        case addons::CellTone::success:
            return SUCCESS;
        case addons::CellTone::error:
            return ERROR;
        case addons::CellTone::warning:
            return WARNING;
        case addons::CellTone::muted:
            return MUTED;
    }
    return MUTED;
}

}  // namespace

AddonVersions::AddonVersions(wxWindow* parent, shell::AddonPageInput input)
    : Card(parent, std::string(PANEL), std::string(BORDER), 1, 8), input_(std::move(input)) {
    heading(this, u8("插件版本"));
    auto* grid = new wxFlexGridSizer(static_cast<int>(addons::kFlavours.size()) + 2, scaled(6),
                                     scaled(10));
    grid->Add(text_label(this, "", FG));
    for (std::string_view flavour : addons::kFlavours)
        grid->Add(text_label(this, std::string(addons::display_name(flavour)), MUTED), 0,
                  wxALIGN_CENTER_VERTICAL);
    ButtonStyle refresh_style;
    refresh_style.width = 110;
    grid->Add(new Button(this, u8("刷新本地版本"), refresh_style,
                         [this] {
                             if (input_.refresh) input_.refresh();
                         }),
              0, wxALIGN_CENTER_VERTICAL);
    ButtonStyle reinstall_style;
    reinstall_style.width = 110;
    for (std::string_view addon : addons::kManagedAddons) {
        const std::string name(addon);
        grid->Add(text_label(this, name, FG, 13, true), 0, wxALIGN_CENTER_VERTICAL);
        for (std::string_view flavour : addons::kFlavours) {
            Label* cell = text_label(this, "", MUTED);
            cells_[{name, std::string(flavour)}] = cell;
            grid->Add(cell, 0, wxALIGN_CENTER_VERTICAL);
        }
        auto* button = new Button(this, u8("重新安装"), reinstall_style, [this, name] {
            if (input_.reinstall) input_.reinstall(name);
        });
        reinstall_[name] = button;
        grid->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    }
    for (int col = 1; col <= static_cast<int>(addons::kFlavours.size()); ++col)
        grid->AddGrowableCol(col, 1);
    GetSizer()->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, scaled(16));
}

void AddonVersions::show_version_cell(std::string_view addon, std::string_view wowType,
                                      const std::string& text, addons::CellTone tone) {
    Label* target = cell(addon, wowType);
    if (!target) return;
    Options look;
    look.text = u8(text);
    look.foreground = std::string(tone_colour(tone));
    target->configure(look);
    Layout();
}

void AddonVersions::show_reinstall_button(std::string_view addon, const std::string& text,
                                          bool enabled) {
    auto it = reinstall_.find(addon);
    if (it == reinstall_.end()) return;
    Options look;
    look.text = u8(text);
    it->second->configure(look);
    it->second->Enable(enabled);
}

Label* AddonVersions::cell(std::string_view addon, std::string_view wowType) const {
    auto it = cells_.find({std::string(addon), std::string(wowType)});
    return it == cells_.end() ? nullptr : it->second;
}

}  // namespace varnel::ui
