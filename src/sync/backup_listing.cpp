#include "sync/backup_listing.h"

#include <mutex>
#include <thread>

#include "app/log.h"
#include "sync/local_backups.h"

namespace varnel::sync {

namespace fs = std::filesystem;

// What the worker hands over; the interface thread polls it.
struct BackupListing::Result {
    std::mutex mutex;
    bool done = false;
    std::optional<std::vector<BackupRow>> rows;  // nothing: unchanged folder
    BackupStamp stamp;
    std::string error;
};

BackupListing::BackupListing(BackupRowsView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                             fs::path folder)
    : BackupListing(view, dialogs, dispatcher, std::move(folder), Options{}) {}

BackupListing::BackupListing(BackupRowsView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                             fs::path folder, Options options)
    : view_(view),
      dialogs_(dialogs),
      dispatcher_(dispatcher),
      folder_(std::move(folder)),
      options_(options) {}

BackupListing::~BackupListing() { life_.reset(); }

std::vector<std::string> BackupListing::names() const {
    std::vector<std::string> names;
    for (const auto& row : shown_) names.push_back(row.name);
    return names;
}

void BackupListing::refresh(bool force) {
    if (turn_.request(force)) start_scan(force);
}

void BackupListing::start_scan(bool force) {
    ++scans_;
    auto result = std::make_shared<Result>();
    // The worker owns only what it reads and the result; a page that goes away meanwhile
    // leaves it to finish into a result nobody polls.
    std::thread([result, folder = folder_, last = stamp_, force] {
        std::optional<std::vector<BackupRow>> rows;
        BackupStamp stamp;
        std::string error;
        try {
            BackupScan scan = scan_backups(folder, last, force);
            stamp = scan.stamp;
            if (scan.names) {
                rows.emplace();
                for (const auto& name : *scan.names)
                    rows->push_back({name, _format_time(name), snapshot_contents(folder / name)});
            }
        } catch (const std::exception& e) {
            error = e.what();
            if (error.empty()) error = "未知错误";
        }
        std::lock_guard lock(result->mutex);
        result->rows = std::move(rows);
        result->stamp = std::move(stamp);
        result->error = std::move(error);
        result->done = true;
    }).detach();
    dispatcher_.post_after(options_.poll, life_.bind([this, result] { poll(result); }));
}

void BackupListing::poll(std::shared_ptr<Result> result) {
    {
        std::unique_lock lock(result->mutex);
        if (result->done) {
            auto rows = std::move(result->rows);
            auto stamp = std::move(result->stamp);
            auto error = std::move(result->error);
            lock.unlock();
            if (!error.empty()) {
                log::error("读取备份列表失败：{}", error);
                dialogs_.notice("读取备份列表失败：" + error, NoticeColor::red);
                finish();
            } else if (!rows || (drawn_ && *rows == shown_)) {
                stamp_ = std::move(stamp);
                finish();
            } else {
                rebuild(std::move(*rows), std::move(stamp));
            }
            return;
        }
    }
    dispatcher_.post_after(options_.poll, life_.bind([this, result] { poll(result); }));
}

void BackupListing::rebuild(std::vector<BackupRow> rows, BackupStamp stamp) {
    to_remove_ = shown_.size();
    to_add_ = std::move(rows);
    added_ = 0;
    pending_stamp_ = std::move(stamp);
    next_slice();
}

void BackupListing::next_slice() {
    const auto until = std::chrono::steady_clock::now() + options_.slice_budget;
    for (std::size_t done = 0; done < options_.slice_operations; ++done) {
        if (done && std::chrono::steady_clock::now() >= until) break;
        if (to_remove_) {
            view_.remove_last_backup_row();
            shown_.pop_back();
            --to_remove_;
        } else if (added_ < to_add_.size()) {
            view_.add_backup_row(to_add_[added_], added_ == 0);
            shown_.push_back(to_add_[added_]);
            ++added_;
        } else {
            break;
        }
    }
    if (to_remove_ || added_ < to_add_.size()) {
        dispatcher_.post_after(options_.slice_gap, life_.bind([this] { next_slice(); }));
        return;
    }
    view_.show_no_backups(shown_.empty());
    drawn_ = true;
    to_add_.clear();
    stamp_ = std::move(pending_stamp_);
    finish();
}

void BackupListing::finish() {
    if (auto force = turn_.finish()) start_scan(*force);
}

}  // namespace varnel::sync
