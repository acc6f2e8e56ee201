#pragma once
// The backup page ("插件备份"): its heading, the local backup status panel ("立即备份",
// "打开备份目录"), the place of the cloud panel, and the backup host with the list of local
// snapshots (newest first, "最新" on the newest, "还原" per row) kept by BackupListing: the
// folder scan runs on a worker and the rows change a few at a time. Interface thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "shell/shell_builder.h"
#include "sync/backup_listing.h"
#include "sync/sync_indicators.h"

namespace varnel::ui {

class AutoHidingScrollableFrame;
class Button;
class Label;
class TableLabel;

class BackupPage final : public wxPanel, public sync::BackupRowsView {
  public:
    // `input` outlives the page; `dialogs` takes the list's notices when the input names none.
    BackupPage(wxWindow* parent, const shell::SyncPageInput& input, Dialogs& dialogs,
               Dispatcher& dispatcher);
    ~BackupPage() override;

    // Rescans the backup folder; unforced, an unchanged folder lists nothing.
    void refresh(bool force);
    // The cloud panel's place: below the local backup panel, 20 px above and 5 below.
    void set_cloud_panel(wxWindow* cloud);
    // The status refresh's texts; unchanged values cost nothing.
    void show(const sync::SyncIndicators& shown);

    // BackupRowsView
    void remove_last_backup_row() override;
    void add_backup_row(const sync::BackupRow& row, bool latest) override;
    void show_no_backups(bool shown) override;

    sync::BackupListing& listing() { return *listing_; }
    Label* status() const { return status_; }
    Button* backup_button() const { return backup_; }
    Button* open_button() const { return open_; }
    Button* refresh_button() const { return refresh_; }
    AutoHidingScrollableFrame* list() const { return list_; }
    Label* no_backups() const { return empty_; }
    std::size_t rows() const { return rows_.size(); }
    // The row's "还原", its time cell and its badge (null without one).
    Button* restore_button(std::size_t row) const { return rows_.at(row).restore; }
    TableLabel* time_cell(std::size_t row) const { return rows_.at(row).time; }
    TableLabel* contents_cell(std::size_t row) const { return rows_.at(row).contents; }
    Label* badge(std::size_t row) const { return rows_.at(row).badge; }
    const std::string& row_name(std::size_t row) const { return rows_.at(row).name; }

  private:
    struct Row {
        std::string name;
        wxPanel* panel = nullptr;
        wxWindow* rule = nullptr;
        TableLabel* time = nullptr;
        TableLabel* contents = nullptr;
        Label* badge = nullptr;
        Button* restore = nullptr;
    };

    const shell::SyncPageInput& input_;
    Label* status_ = nullptr;
    Button* backup_ = nullptr;
    Button* open_ = nullptr;
    Button* refresh_ = nullptr;
    wxWindow* cloud_ = nullptr;
    wxWindow* host_ = nullptr;
    AutoHidingScrollableFrame* list_ = nullptr;
    Label* empty_ = nullptr;
    std::vector<Row> rows_;
    std::unique_ptr<sync::BackupListing> listing_;
};

}  // namespace varnel::ui
