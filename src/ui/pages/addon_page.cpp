#include "ui/pages/addon_page.h"

#include <wx/dirdlg.h>
#include <wx/sizer.h>

#include "addons/flavours.h"
#include "addons/versions.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/entry.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/panels.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

namespace {

constexpr std::string_view kHeaderFill = "#1c303c";
constexpr std::string_view kOddRowFill = "#13232d";
const char* const kHeaders[] = {"游戏版本",     "游戏路径",      "Corvane 版本",
                                "VarnelX 版本", "Ostravel 版本", "操作"};

std::string cell_key(std::string_view addon, std::string_view wowType) {
    return std::string(addon) + "/" + std::string(wowType);
}

std::string tone_colour(addons::CellTone tone) {
    switch (tone) {
        case addons::CellTone::success:
            return std::string(SUCCESS);
        case addons::CellTone::error:
            return std::string(ERROR);
        case addons::CellTone::warning:
            return std::string(WARNING);
        case addons::CellTone::muted:
            break;
    }
    return std::string(MUTED);
}

// A plain cell surface in the row's fill, for the cells that hold widgets.
wxPanel* cell_panel(wxWindow* parent, std::string_view fill, int min_width, int height) {
    auto* p = new wxPanel(parent);
    p->SetBackgroundColour(colour(fill));
    p->SetMinSize(wxSize(scaled(min_width), scaled(height)));
    return p;
}

}  // namespace

AddonPage::AddonPage(wxWindow* parent) : wxPanel(parent) {
    SetBackgroundColour(colour(BG));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    Card* card = panel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    // The title row.
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* titles = new wxBoxSizer(wxVERTICAL);
    LabelStyle title;
    title.size = 20;
    title.bold = true;
    LabelStyle sub;
    sub.size = 12;
    sub.foreground = std::string(MUTED);
    titles->Add(new Label(card, u8("游戏路径与插件版本"), title));
    titles->AddSpacer(scaled(4));
    titles->Add(new Label(card, u8("管理各游戏版本的插件"), sub));
    top->Add(titles, 0, wxALIGN_CENTER_VERTICAL);
    top->AddStretchSpacer();
    ButtonStyle refresh;
    refresh.width = 130;
    refresh_ = new Button(card, u8("刷新本地版本"), refresh, [this] {
        if (addon_input_.refresh) addon_input_.refresh();
    });
    top->Add(refresh_, 0, wxALIGN_CENTER_VERTICAL);
    sizer->AddSpacer(scaled(16));
    sizer->Add(top, 0, wxEXPAND | wxLEFT | wxRIGHT, scaled(16));
    sizer->AddSpacer(scaled(12));

    build_table(card, sizer);
    build_actions(card, sizer);
    card->SetSizer(sizer);

    outer->Add(card, 0, wxEXPAND | wxTOP | wxBOTTOM, scaled(5));
    SetSizer(outer);
}

void AddonPage::build_table(wxWindow* parent, wxSizer* into) {
    auto* frame = new RoundedPanel(parent, std::string(PANEL), std::string(BORDER), 6);
    table_ = frame;
    auto* grid_host = new wxPanel(frame->content());
    grid_host->SetBackgroundColour(colour(BORDER));
    auto* grid = new wxFlexGridSizer(static_cast<int>(kColumns.size()), 1, 1);
    grid->AddGrowableCol(1, 1);

    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        TableLabelStyle s;
        s.size = 13;
        s.bold = true;
        s.fill = std::string(kHeaderFill);
        s.height = 40;
        s.padding = 10;
        auto* h = new TableLabel(grid_host, u8(kHeaders[c]), s);
        h->SetMinSize(wxSize(scaled(kColumns[c]), scaled(40)));
        grid->Add(h, 1, wxEXPAND);
    }
    int index = 0;
    for (std::string_view wowType : addons::kFlavours) {
        const std::string key(wowType);
        const std::string_view fill = index % 2 == 0 ? PANEL : kOddRowFill;
        ++index;
        TableLabelStyle s;
        s.fill = std::string(fill);
        s.height = 48;
        s.padding = 10;
        auto* name = new TableLabel(grid_host, u8(addons::display_name(wowType)), s);
        name->SetMinSize(wxSize(scaled(kColumns[0]), scaled(48)));
        grid->Add(name, 1, wxEXPAND);

        Row row;
        auto* path_cell = cell_panel(grid_host, fill, kColumns[1], 48);
        auto* path_sizer = new wxBoxSizer(wxHORIZONTAL);
        EntryStyle es;
        es.width = 240;
        es.fill = std::string(fill);
        es.foreground = std::string(MUTED);
        row.entry = new Entry(path_cell, wxString(), es);
        path_sizer->Add(row.entry, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(10));
        path_cell->SetSizer(path_sizer);
        grid->Add(path_cell, 1, wxEXPAND);
        wxTextCtrl* field = row.entry->field();
        field->Bind(wxEVT_TEXT_ENTER, [this, key](wxCommandEvent&) { on_enter(key); });
        field->Bind(wxEVT_SET_FOCUS, [this, key](wxFocusEvent& e) {
            on_focus(key, true);
            e.Skip();
        });
        field->Bind(wxEVT_KILL_FOCUS, [this, key](wxFocusEvent& e) {
            on_focus(key, false);
            e.Skip();
        });

        for (std::size_t a = 0; a < addons::kManagedAddons.size(); ++a) {
            const std::string_view addon = addons::kManagedAddons[a];
            TableLabelStyle cs = s;
            cs.foreground = std::string(MUTED);
            auto* cell = new TableLabel(
                grid_host, u8(addons::is_error_addon(wowType, addon) ? "不支持" : "未配置"), cs);
            cell->SetMinSize(wxSize(scaled(kColumns[2 + a]), scaled(48)));
            cells_[cell_key(addon, wowType)] = cell;
            grid->Add(cell, 1, wxEXPAND);
        }

        auto* actions = cell_panel(grid_host, fill, kColumns[5], 48);
        auto* action_sizer = new wxBoxSizer(wxHORIZONTAL);
        ButtonStyle bs;
        bs.width = 80;
        row.choose = new Button(actions, u8("选择目录"), bs, [this, key] {
            if (path_input_.choose_folder) path_input_.choose_folder(key);
        });
        row.clear = new Button(actions, u8("清除路径"), bs, [this, key] {
            if (path_input_.clear_path) path_input_.clear_path(key);
        });
        row.clear->Enable(false);
        action_sizer->Add(row.choose, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(6));
        action_sizer->Add(row.clear, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, scaled(6));
        actions->SetSizer(action_sizer);
        grid->Add(actions, 1, wxEXPAND);
        rows_[key] = row;
    }
    auto* host_sizer = new wxBoxSizer(wxVERTICAL);
    host_sizer->Add(grid, 1, wxEXPAND);
    grid_host->SetSizer(host_sizer);
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(grid_host, 1, wxEXPAND | wxALL, scaled(3));
    frame->content()->SetSizer(content);
    into->Add(frame, 0, wxEXPAND | wxLEFT | wxRIGHT, scaled(16));
    into->AddSpacer(scaled(8));
}

void AddonPage::build_actions(wxWindow* parent, wxSizer* into) {
    // The same columns as the table, so each button sits under its add-on's column.
    auto* grid = new wxFlexGridSizer(static_cast<int>(kColumns.size()), 0, 1);
    grid->AddGrowableCol(1, 1);
    grid->Add(scaled(kColumns[0]), 1);
    grid->Add(scaled(kColumns[1]), 1);
    for (std::size_t a = 0; a < addons::kManagedAddons.size(); ++a) {
        const std::string addon(addons::kManagedAddons[a]);
        ButtonStyle bs;
        bs.width = 108;
        auto* b = new Button(parent, u8("重新安装"), bs, [this, addon] {
            if (addon_input_.reinstall) addon_input_.reinstall(addon);
        });
        reinstall_[addon] = b;
        auto* cell = new wxBoxSizer(wxHORIZONTAL);
        cell->Add(b, 0, wxLEFT | wxRIGHT | wxTOP | wxBOTTOM, scaled(6));
        cell->SetMinSize(wxSize(scaled(kColumns[2 + a]), -1));
        grid->Add(cell, 0, wxALIGN_LEFT);
    }
    grid->Add(scaled(kColumns[5]), 1);
    into->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, scaled(19));
    into->AddSpacer(scaled(12));
}

void AddonPage::show_path_row(std::string_view wowType, const std::string& text, bool valid,
                              bool clear_enabled) {
    auto it = rows_.find(wowType);
    if (it == rows_.end()) return;
    Row& row = it->second;
    row.text = text;
    row.valid = valid;
    Options o;
    o.text = u8(text);
    o.foreground = std::string(valid ? FG : MUTED);
    row.entry->configure(changed_options(*row.entry, o));
    row.clear->Enable(clear_enabled);
}

std::optional<std::filesystem::path> AddonPage::choose_folder(const std::string& title) {
    wxDirDialog dialog(wxGetTopLevelParent(this), u8(title), wxString(),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return platform::path_from_utf8(dialog.GetPath().utf8_string());
}

void AddonPage::show_path_panel() {
    Show();
    if (GetParent()) GetParent()->Layout();
}

void AddonPage::show_version_cell(std::string_view addon, std::string_view wowType,
                                  const std::string& text, addons::CellTone tone) {
    auto it = cells_.find(cell_key(addon, wowType));
    if (it == cells_.end()) return;
    Options o;
    o.text = u8(text);
    o.foreground = tone_colour(tone);
    it->second->configure(changed_options(*it->second, o));
}

void AddonPage::show_reinstall_button(std::string_view addon, const std::string& text,
                                      bool enabled) {
    auto it = reinstall_.find(addon);
    if (it == reinstall_.end()) return;
    Options o;
    o.text = u8(text);
    it->second->configure(changed_options(*it->second, o));
    it->second->Enable(enabled);
    Layout();
}

void AddonPage::on_enter(const std::string& wowType) {
    auto it = rows_.find(wowType);
    if (it == rows_.end()) return;
    const std::string typed = it->second.entry->value().utf8_string();
    // An untouched not-set text is no folder.
    if (!it->second.valid && typed == it->second.text) return;
    if (path_input_.enter_path) path_input_.enter_path(wowType, typed);
}

void AddonPage::on_focus(const std::string& wowType, bool gained) {
    auto it = rows_.find(wowType);
    if (it == rows_.end()) return;
    Row& row = it->second;
    if (row.valid) return;
    // The not-set text makes room for typing, and comes back when nothing was entered.
    const std::string now = row.entry->value().utf8_string();
    if (gained && now == row.text) {
        row.entry->set_value(wxString());
        Options o;
        o.foreground = std::string(FG);
        row.entry->configure(changed_options(*row.entry, o));
    } else if (!gained && now.empty()) {
        Options o;
        o.text = u8(row.text);
        o.foreground = std::string(MUTED);
        row.entry->configure(changed_options(*row.entry, o));
    }
}

Entry& AddonPage::path_entry(std::string_view wowType) const {
    return *rows_.find(wowType)->second.entry;
}
Button& AddonPage::choose_button(std::string_view wowType) const {
    return *rows_.find(wowType)->second.choose;
}
Button& AddonPage::clear_button(std::string_view wowType) const {
    return *rows_.find(wowType)->second.clear;
}
TableLabel& AddonPage::version_cell(std::string_view addon, std::string_view wowType) const {
    return *cells_.find(cell_key(addon, wowType))->second;
}
Button& AddonPage::reinstall_button(std::string_view addon) const {
    return *reinstall_.find(addon)->second;
}

}  // namespace varnel::ui
