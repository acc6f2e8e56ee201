#include "ui/pages/account_list.h"

#include <wx/popupwin.h>
#include <wx/sizer.h>

#include <algorithm>

#include "ui/pages/page_parts.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/check_box.h"
#include "ui/toolkit/label.h"

namespace varnel::ui {

namespace {

ScrollStyle list_style() {
    ScrollStyle style;
    style.fill = std::string(PANEL);
    style.track = std::string(PANEL);
    style.bar = std::string(BORDER);
    style.bar_hover = std::string(SELECTED);
    return style;
}

CheckBoxStyle account_box_style() {
    CheckBoxStyle style;
    style.box = 20;
    style.size = 13;
    style.foreground = std::string(FG);
    style.fill = std::string(ACCENT);
    style.hover = "#278da5";
    style.tick = std::string(BG);
    style.border = "#65869b";
    return style;
}

// The account tip: the realms and characters of the account folder, in a borderless window
// with a 1-pixel outline.
class AccountTip final : public wxPopupWindow {
  public:
    AccountTip(wxWindow* parent, const std::string& text) : wxPopupWindow(parent, wxBORDER_NONE) {
        SetBackgroundColour(colour(BORDER));
        auto* inner = new wxPanel(this);
        inner->SetBackgroundColour(colour(PANEL));
        LabelStyle style;
        style.foreground = std::string(FG);
        style.background = std::string(PANEL);
        auto* label = new Label(inner, u8(text), style);
        auto* pad = new wxBoxSizer(wxVERTICAL);
        pad->Add(label, 0, wxLEFT | wxRIGHT, scaled(5));
        inner->SetSizer(pad);
        auto* outline = new wxBoxSizer(wxVERTICAL);
        outline->Add(inner, 1, wxEXPAND | wxALL, 1);
        SetSizerAndFit(outline);
    }
};

}  // namespace

AccountList::AccountList(wxWindow* parent, const shell::SyncPageInput& input)
    : AutoHidingScrollableFrame(parent, list_style()), input_(input) {
    content()->SetSizer(new wxBoxSizer(wxVERTICAL));
}

AccountList::~AccountList() { close_tip(); }

void AccountList::load(const std::string& wowType) {
    flavour_ = wowType;
    if (!input_.accounts) return;
    const shell::AccountListContent shown = input_.accounts(wowType);
    if (built_ && shown_flavour_ == wowType && shown_path_ == shown.wtf_path &&
        names_ == shown.accounts) {
        refresh_ticks();
        return;
    }
    rebuild(shown);
    shown_flavour_ = wowType;
    shown_path_ = shown.wtf_path;
    built_ = true;
}

void AccountList::rebuild(const shell::AccountListContent& shown) {
    ++rebuilds_;
    close_tip();
    rows_.clear();
    empty_ = nullptr;
    path_button_ = nullptr;
    wxPanel* host = content();
    host->GetSizer()->Clear(true);
    names_ = shown.accounts;
    const std::string flavour = flavour_;
    for (const std::string& name : names_) {
        auto* row = new wxPanel(host);
        row->SetBackgroundColour(colour(PANEL));
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        auto* box =
            new CheckBox(row, u8(name), account_box_style(), [this, flavour, name](bool on) {
                if (input_.account_toggled) input_.account_toggled(flavour, name, on);
            });
        box->SetMinSize(wxSize(scaled(180), -1));
        box->set_value(input_.account_ticked && input_.account_ticked(flavour, name));
        box->Bind(wxEVT_ENTER_WINDOW, [this, box, name](wxMouseEvent& e) {
            open_tip(box, name);
            e.Skip();
        });
        box->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
            close_tip();
            e.Skip();
        });
        line->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(10));
        line->AddStretchSpacer();
        ButtonStyle folder_style;
        folder_style.width = 90;
        auto* folder = new Button(row, u8("打开目录"), folder_style, [this, flavour, name] {
            if (input_.open_account_folder) input_.open_account_folder(flavour, name);
        });
        line->Add(folder, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(10));
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(line, 0, wxEXPAND | wxTOP | wxBOTTOM, scaled(9));
        row->SetSizer(column);
        host->GetSizer()->Add(row, 0, wxEXPAND);
        auto* rule = new wxPanel(host, wxID_ANY, wxDefaultPosition, wxSize(-1, 1));
        rule->SetBackgroundColour(colour("#2b424f"));
        rule->SetMinSize(wxSize(-1, 1));
        host->GetSizer()->Add(rule, 0, wxEXPAND);
        rows_[name] = Row{box, folder};
    }
    if (names_.empty()) {
        empty_ = text_label(host, shown.empty_text, MUTED);
        host->GetSizer()->Add(empty_, 0, wxLEFT | wxRIGHT | wxTOP, scaled(16));
        if (shown.offers_path) {
            ButtonStyle primary;
            primary.primary = true;
            primary.width = 130;
            path_button_ = new Button(host, u8("设置游戏路径"), primary, [this, flavour] {
                if (input_.set_game_path) input_.set_game_path(flavour);
                // The list (and this button) is rebuilt once the click is over.
                CallAfter([this] { load(flavour_); });
            });
            host->GetSizer()->Add(path_button_, 0, wxLEFT | wxTOP, scaled(16));
        }
    }
    host->Layout();
    content_changed();
}

void AccountList::refresh_ticks() {
    if (!input_.account_ticked) return;
    for (auto& [name, row] : rows_) row.box->set_value(input_.account_ticked(flavour_, name));
}

void AccountList::select_all(bool ticked) {
    if (!input_.set_accounts_selected || names_.empty()) return;
    input_.set_accounts_selected(flavour_, names_, ticked);
    refresh_ticks();
}

CheckBox* AccountList::box(const std::string& account) const {
    auto it = rows_.find(account);
    return it == rows_.end() ? nullptr : it->second.box;
}

Button* AccountList::folder_button(const std::string& account) const {
    auto it = rows_.find(account);
    return it == rows_.end() ? nullptr : it->second.folder;
}

void AccountList::open_tip(CheckBox* box, const std::string& account) {
    if (tip_ || !input_.account_tip) return;
    tip_ = new AccountTip(this, input_.account_tip(flavour_, account));
    // At the box's place, moved right by its width (at most 140 px).
    const wxRect r = box->GetScreenRect();
    tip_->Move(r.x + std::min(r.width, scaled(140)), r.y);
    tip_->Show();
}

void AccountList::close_tip() {
    if (!tip_) return;
    tip_->Destroy();
    tip_ = nullptr;
}

}  // namespace varnel::ui
