#include "ui/pages/sync_strip.h"

#include <wx/sizer.h>

#include "ui/pages/page_parts.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"

namespace varnel::ui {

SyncStrip::SyncStrip(wxWindow* parent, SyncStripActions actions)
    : Card(parent, std::string(PANEL), std::string(BORDER), 1, 8), actions_(std::move(actions)) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    status_ = text_label(this, "角色总览同步未开启", MUTED);
    row->AddSpacer(scaled(16));
    row->Add(status_, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, scaled(12));
    row->AddStretchSpacer();
    toggle_ = new Button(this, u8("开启同步"), ButtonStyle{}, [this] {
        if (actions_.toggle) actions_.toggle();
    });
    row->Add(toggle_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(6));
    ButtonStyle wide;
    wide.width = 130;
    settings_ = new Button(this, u8("同步账号设置"), wide, [this] {
        if (actions_.show_sync_page) actions_.show_sync_page();
    });
    row->Add(settings_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, scaled(16));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 0, wxEXPAND);
    SetSizer(column);
}

void SyncStrip::show(const sync::SyncIndicators& shown) {
    Options status;
    status.text = u8(shown.strip_status);
    status.foreground = shown.sync_colour;
    const Options changed = changed_options(*status_, status);
    if (!changed.empty()) {
        status_->configure(changed);
        Layout();
    }
    Options button;
    button.text = u8(shown.strip_button);
    const Options button_changed = changed_options(*toggle_, button);
    if (!button_changed.empty()) toggle_->configure(button_changed);
}

}  // namespace varnel::ui
