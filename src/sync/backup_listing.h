#pragma once
// The backup page's list as the page keeps it: one folder scan at a time on a worker, its
// result polled from the interface thread, and the rows rebuilt a few at a time so that a long
// list never holds up the window. Interface thread only; the scan itself only reads the folder.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/dispatcher.h"
#include "app/life_token.h"
#include "sync/backup_list.h"

namespace varnel::sync {

// One row of the list: the snapshot's folder name, its time as shown, what it holds.
struct BackupRow {
    std::string name;
    std::string time;
    std::string contents;
    friend bool operator==(const BackupRow&, const BackupRow&) = default;
};

// The rows as widgets; BackupListing says what to add and remove.
class BackupRowsView {
  public:
    virtual ~BackupRowsView() = default;
    // Removes the last row.
    virtual void remove_last_backup_row() = 0;
    // Appends a row; `latest` marks the newest snapshot ("最新").
    virtual void add_backup_row(const BackupRow& row, bool latest) = 0;
    // The line "暂无本地备份" in place of the rows.
    virtual void show_no_backups(bool shown) = 0;
};

class BackupListing {
  public:
    struct Options {
        std::chrono::milliseconds poll{20};         // result queue poll
        std::size_t slice_operations = 3;           // row operations per slice at most
        std::chrono::milliseconds slice_budget{8};  // a slice stops after this
        std::chrono::milliseconds slice_gap{5};     // between slices
    };

    BackupListing(BackupRowsView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                  std::filesystem::path folder);
    BackupListing(BackupRowsView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                  std::filesystem::path folder, Options options);
    ~BackupListing();
    BackupListing(const BackupListing&) = delete;
    BackupListing& operator=(const BackupListing&) = delete;

    // Rescans the folder: unforced, an unchanged folder time lists nothing. While a refresh
    // runs the request waits as the one re-run.
    void refresh(bool force = true);
    bool busy() const { return turn_.busy(); }
    // The snapshot names now shown, newest first.
    std::vector<std::string> names() const;
    // Scans started so far.
    std::size_t scans() const { return scans_; }

  private:
    struct Result;
    void start_scan(bool force);
    void poll(std::shared_ptr<Result> result);
    void rebuild(std::vector<BackupRow> rows, BackupStamp stamp);
    void next_slice();
    void finish();

    BackupRowsView& view_;
    Dialogs& dialogs_;
    Dispatcher& dispatcher_;
    const std::filesystem::path folder_;
    const Options options_;

    BackupRefreshTurn turn_;
    std::optional<BackupStamp> stamp_;
    std::vector<BackupRow> shown_;
    bool drawn_ = false;  // the first result is always drawn, an empty one as "暂无本地备份"
    std::size_t scans_ = 0;
    // The rebuild in progress: rows still to remove, then the rows to add.
    std::size_t to_remove_ = 0;
    std::vector<BackupRow> to_add_;
    std::size_t added_ = 0;
    BackupStamp pending_stamp_;
    LifeToken life_;  // last: polls and slices posted earlier do nothing once it is gone
};

}  // namespace varnel::sync
