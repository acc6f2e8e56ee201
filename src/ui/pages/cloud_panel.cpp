#include "ui/pages/cloud_panel.h"

#include <wx/sizer.h>

#include "ui/pages/page_parts.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"

namespace varnel::ui {

CloudPanel::CloudPanel(wxWindow* parent, shell::CloudPageInput input)
    : Card(parent, std::string(PANEL), std::string(BORDER), 1, 8), input_(std::move(input)) {
    heading(this, u8("云端备份"), u8("VarnelX 和 Corvane 配置文件"));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    status_ = text_label(this, "正在查询云端备份...", MUTED);
    row->Add(status_, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    restore_ = new Button(this, u8("从云端恢复"), ButtonStyle{}, [this] {
        if (input_.restore_from_cloud) input_.restore_from_cloud();
    });
    restore_->Enable(false);
    backup_ = new Button(this, u8("备份到云端"), ButtonStyle{}, [this] {
        if (input_.backup_to_cloud) input_.backup_to_cloud();
    });
    row->Add(restore_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(4));
    row->Add(backup_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(4));
    GetSizer()->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, scaled(16));
    Hide();
}

void CloudPanel::set_panel_visible(bool visible) {
    if (IsShown() == visible) return;
    Show(visible);
    GetParent()->Layout();
}

void CloudPanel::set_status(std::string_view text) {
    Options look;
    look.text = u8(text);
    status_->configure(look);
    Layout();
}

void CloudPanel::set_buttons(bool backup_enabled, bool restore_enabled) {
    backup_->Enable(backup_enabled);
    restore_->Enable(restore_enabled);
}

}  // namespace varnel::ui
