#include "ui/pages/sync_page.h"

#include <wx/sizer.h>

#include "addons/flavours.h"
#include "sync/sync_backup_frame.h"
#include "ui/pages/account_list.h"
#include "ui/pages/page_parts.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/segmented.h"

namespace varnel::ui {

namespace {

SegmentedStyle tab_style() {
    SegmentedStyle style;
    style.size = 13;
    style.selected = std::string(SELECTED);
    style.selected_hover = "#3b6478";
    style.unselected = std::string(PANEL);
    style.unselected_hover = "#294655";
    style.background = std::string(BORDER);
    style.foreground = std::string(FG);
    return style;
}

std::string flavour_named(const wxString& display) {
    for (std::string_view f : addons::kFlavours)
        if (u8(addons::display_name(f)) == display) return std::string(f);
    return {};
}

void apply(Label* label, const std::string& text, const std::string& foreground) {
    Options look;
    look.text = u8(text);
    if (!foreground.empty()) look.foreground = foreground;
    const Options changed = changed_options(*label, look);
    if (changed.empty()) return;
    label->configure(changed);
    label->GetParent()->Layout();
}

}  // namespace

SyncPage::SyncPage(wxWindow* parent, const shell::SyncPageInput& input, std::function<void()> fit)
    : wxPanel(parent, wxID_ANY),
      input_(input),
      fit_(std::move(fit)),
      flavour_(sync::kFirstSyncFlavour) {
    SetBackgroundColour(colour(BG));
    SetSizer(new wxBoxSizer(wxVERTICAL));
    heading(this, u8("多战网角色总览"),
            u8("在 Corvane 插件中汇总查看多个战网账号的角色，突破当前子账号的范围限制"));

    // The sync status panel.
    Card* state = panel(this);
    heading(state, u8("同步状态"));
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    status_ = text_label(state, "同步未开启", MUTED);
    bar->Add(status_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, scaled(16));
    note_ = text_label(state, "", MUTED, 12);
    bar->Add(note_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(16));
    bar->AddStretchSpacer();
    ButtonStyle primary;
    primary.primary = true;
    start_ = new Button(state, u8("开启同步"), primary, [this] {
        if (input_.start_monitor) input_.start_monitor();
    });
    stop_ = new Button(state, u8("停止同步"), ButtonStyle{}, [this] {
        if (input_.stop_monitor) input_.stop_monitor();
    });
    stop_->Enable(false);
    stop_->Hide();
    bar->Add(start_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(4));
    bar->Add(stop_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(4));
    bar->AddSpacer(scaled(12));
    state->GetSizer()->Add(bar, 0, wxEXPAND | wxBOTTOM, scaled(12));
    GetSizer()->Add(state, 0, wxEXPAND | wxTOP, scaled(8));

    // The setup host: flavour tabs, the account list, "全选" / "全不选".
    Card* setup = panel(this);
    heading(setup, u8("同步账号"), u8("勾选参与同步的子账号"));
    std::vector<wxString> names;
    for (std::string_view f : addons::kFlavours) names.push_back(u8(addons::display_name(f)));
    tabs_ = new SegmentedSelector(setup, names, tab_style(), [this](const wxString& chosen) {
        const std::string flavour = flavour_named(chosen);
        if (flavour.empty()) return;
        flavour_ = flavour;
        refresh_accounts();
        if (fit_) fit_();
    });
    tabs_->set_value(u8(addons::display_name(flavour_)));
    setup->GetSizer()->Add(tabs_, 0, wxLEFT | wxRIGHT, scaled(16));
    setup->GetSizer()->AddSpacer(scaled(8));
    list_ = new AccountList(setup, input_);
    list_->SetMinSize(wxSize(-1, scaled(250)));
    setup->GetSizer()->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, scaled(16));
    setup->GetSizer()->AddSpacer(scaled(4));
    auto* actions = new wxBoxSizer(wxHORIZONTAL);
    ButtonStyle narrow;
    narrow.width = 74;
    all_ = new Button(setup, u8("全选"), narrow, [this] { list_->select_all(true); });
    none_ = new Button(setup, u8("全不选"), narrow, [this] { list_->select_all(false); });
    actions->Add(all_, 0);
    actions->AddSpacer(scaled(8));
    actions->Add(none_, 0);
    setup->GetSizer()->AddSpacer(scaled(8));
    setup->GetSizer()->Add(actions, 0, wxLEFT, scaled(16));
    setup->GetSizer()->AddSpacer(scaled(12));
    GetSizer()->Add(setup, 1, wxEXPAND | wxTOP | wxBOTTOM, scaled(8));
}

void SyncPage::refresh_accounts() { list_->load(flavour_); }

void SyncPage::show(const sync::SyncIndicators& shown) {
    apply(status_, shown.page_status, shown.sync_colour);
    apply(note_, shown.auto_sync_note, {});
    // Exactly one of the two buttons.
    if (stop_->IsShown() != shown.show_stop_button || start_->IsShown() == shown.show_stop_button) {
        stop_->Show(shown.show_stop_button);
        start_->Show(!shown.show_stop_button);
        start_->GetParent()->Layout();
    }
}

void SyncPage::set_start_button(std::string_view text, bool enabled) {
    Options look;
    look.text = u8(text);
    look.state = enabled ? State::normal : State::disabled;
    const Options changed = changed_options(*start_, look);
    if (!changed.empty()) start_->configure(changed);
    start_->GetParent()->Layout();
}

void SyncPage::set_stop_button_enabled(bool enabled) { stop_->Enable(enabled); }

}  // namespace varnel::ui
