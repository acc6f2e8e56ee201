#include "ui/pages/backup_page.h"

#include <wx/sizer.h>

#include "ui/pages/page_parts.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/scroll_frame.h"

namespace varnel::ui {

namespace {

constexpr int kTimeWidth = 310;
constexpr int kActionWidth = 150;
constexpr std::string_view kHeaderFill = "#1c303c";

TableLabel* header_cell(wxWindow* parent, const char* text, int width) {
    TableLabelStyle style;
    style.size = 13;
    style.bold = true;
    style.fill = std::string(kHeaderFill);
    style.height = 32;
    style.padding = 10;
    auto* cell = new TableLabel(parent, u8(text), style);
    if (width > 0) cell->SetMinSize(wxSize(scaled(width), -1));
    return cell;
}

TableLabel* row_cell(wxWindow* parent, const std::string& text) {
    TableLabelStyle style;
    style.fill = std::string(PANEL);
    style.height = 28;
    return new TableLabel(parent, u8(text), style);
}

}  // namespace

BackupPage::BackupPage(wxWindow* parent, const shell::SyncPageInput& input, Dialogs& dialogs,
                       Dispatcher& dispatcher)
    : wxPanel(parent, wxID_ANY), input_(input) {
    SetBackgroundColour(colour(BG));
    SetSizer(new wxBoxSizer(wxVERTICAL));
    heading(this, u8("插件配置备份"), u8("保存插件配置，在需要时还原"));

    // The local backup status panel.
    Card* local = panel(this);
    heading(local, u8("本地备份"));
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    status_ = text_label(local, "", MUTED);
    bar->Add(status_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, scaled(16));
    bar->AddStretchSpacer();
    ButtonStyle primary;
    primary.primary = true;
    backup_ = new Button(local, u8("立即备份"), primary, [this] {
        if (input_.manual_backup) input_.manual_backup();
    });
    ButtonStyle wide;
    wide.width = 130;
    open_ = new Button(local, u8("打开备份目录"), wide, [this] {
        if (input_.open_backup_directory) input_.open_backup_directory();
    });
    bar->Add(backup_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(4));
    bar->Add(open_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(4));
    bar->AddSpacer(scaled(12));
    local->GetSizer()->Add(bar, 0, wxEXPAND | wxBOTTOM, scaled(12));
    GetSizer()->Add(local, 0, wxEXPAND | wxTOP, scaled(8));

    // The backup host: title bar, column header, the list, the note.
    Card* host = panel(this);
    host_ = host;
    host->SetSizer(new wxBoxSizer(wxVERTICAL));
    auto* title = new wxBoxSizer(wxHORIZONTAL);
    title->Add(text_label(host, "备份记录", FG, 20, true), 0, wxALIGN_CENTER_VERTICAL | wxLEFT,
               scaled(16));
    title->AddStretchSpacer();
    refresh_ = new Button(host, u8("刷新列表"), ButtonStyle{}, [this] { refresh(true); });
    title->Add(refresh_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, scaled(16));
    host->GetSizer()->AddSpacer(scaled(12));
    host->GetSizer()->Add(title, 0, wxEXPAND);
    host->GetSizer()->AddSpacer(scaled(12));

    auto* header = new wxPanel(host);
    header->SetBackgroundColour(colour(kHeaderFill));
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(header_cell(header, "备份时间", kTimeWidth), 0, wxEXPAND);
    columns->Add(header_cell(header, "备份内容", 0), 1, wxEXPAND);
    columns->Add(header_cell(header, "操作", kActionWidth), 0, wxEXPAND);
    header->SetSizer(columns);
    host->GetSizer()->Add(header, 0, wxEXPAND | wxLEFT | wxRIGHT, scaled(16));

    list_ = new AutoHidingScrollableFrame(host);
    list_->content()->SetSizer(new wxBoxSizer(wxVERTICAL));
    list_->SetMinSize(wxSize(-1, scaled(250)));
    host->GetSizer()->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, scaled(16));
    host->GetSizer()->AddSpacer(scaled(12));
    empty_ = text_label(list_->content(), "暂无本地备份", MUTED);
    empty_->Hide();
    list_->content()->GetSizer()->Add(empty_, 0, wxLEFT | wxTOP | wxBOTTOM, scaled(8));

    host->GetSizer()->AddSpacer(scaled(8));
    host->GetSizer()->Add(text_label(host, "还原前请退出魔兽世界，操作时将再次确认。", MUTED, 12),
                          0, wxLEFT, scaled(16));
    host->GetSizer()->AddSpacer(scaled(12));
    GetSizer()->Add(host, 1, wxEXPAND | wxTOP | wxBOTTOM, scaled(8));

    listing_ = std::make_unique<sync::BackupListing>(
        *this, input_.notices ? *input_.notices : dialogs, dispatcher, input_.backup_folder);
}

BackupPage::~BackupPage() { listing_.reset(); }

void BackupPage::refresh(bool force) { listing_->refresh(force); }

void BackupPage::set_cloud_panel(wxWindow* cloud) {
    if (cloud_ || !cloud) return;
    cloud_ = cloud;
    // Between the local backup panel and the backup host.
    wxSizer* sizer = GetSizer();
    std::size_t index = 0;
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->GetWindow() == host_) break;
        ++index;
    }
    sizer->Insert(index, cloud, 0, wxEXPAND | wxTOP, scaled(20));
    sizer->InsertSpacer(index + 1, scaled(5));
    Layout();
}

void BackupPage::show(const sync::SyncIndicators& shown) {
    Options look;
    look.text = u8(shown.backup_status);
    look.foreground = shown.backup_colour;
    const Options changed = changed_options(*status_, look);
    if (!changed.empty()) {
        status_->configure(changed);
        status_->GetParent()->Layout();
    }
    if (!backup_->IsEnabled()) backup_->Enable(true);
    if (!open_->IsEnabled()) open_->Enable(true);
}

void BackupPage::remove_last_backup_row() {
    if (rows_.empty()) return;
    Row row = rows_.back();
    rows_.pop_back();
    row.rule->Destroy();
    row.panel->Destroy();
    list_->content_changed();
}

void BackupPage::add_backup_row(const sync::BackupRow& shown, bool latest) {
    wxWindow* content = list_->content();
    Row row;
    row.name = shown.name;
    row.panel = new wxPanel(content);
    row.panel->SetBackgroundColour(colour(PANEL));
    auto* columns = new wxBoxSizer(wxHORIZONTAL);

    auto* when = new wxBoxSizer(wxHORIZONTAL);
    row.time = row_cell(row.panel, shown.time);
    when->Add(row.time, 0, wxALIGN_CENTER_VERTICAL);
    if (latest) {
        LabelStyle badge;
        badge.foreground = std::string(ACCENT);
        badge.background = std::string(SELECTED);
        badge.size = 12;
        badge.padx = 6;
        badge.pady = 1;
        row.badge = new Label(row.panel, u8("最新"), badge);
        when->Add(row.badge, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, scaled(10));
    }
    auto* time_column = new wxBoxSizer(wxVERTICAL);
    time_column->AddSpacer(scaled(6));
    time_column->Add(when, 0, wxLEFT | wxRIGHT, scaled(10));
    time_column->AddSpacer(scaled(6));
    time_column->SetMinSize(wxSize(scaled(kTimeWidth), -1));
    columns->Add(time_column, 0, wxEXPAND);

    row.contents = row_cell(row.panel, shown.contents);
    columns->Add(row.contents, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(10));

    ButtonStyle restore;
    restore.width = 110;
    const std::string name = shown.name;
    row.restore = new Button(row.panel, u8("还原"), restore, [this, name] {
        if (input_.restore_backup) input_.restore_backup(name);
    });
    auto* action = new wxBoxSizer(wxHORIZONTAL);
    action->Add(row.restore, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, scaled(10));
    action->SetMinSize(wxSize(scaled(kActionWidth), -1));
    columns->Add(action, 0, wxALIGN_CENTER_VERTICAL);
    row.panel->SetSizer(columns);

    row.rule = new wxPanel(content, wxID_ANY, wxDefaultPosition, wxSize(-1, 1));
    row.rule->SetBackgroundColour(colour(BORDER));
    row.rule->SetMinSize(wxSize(-1, 1));
    content->GetSizer()->Add(row.panel, 0, wxEXPAND);
    content->GetSizer()->Add(row.rule, 0, wxEXPAND);
    rows_.push_back(row);
    list_->content_changed();
}

void BackupPage::show_no_backups(bool shown) {
    if (empty_->IsShown() == shown) return;
    empty_->Show(shown);
    list_->content_changed();
}

}  // namespace varnel::ui
