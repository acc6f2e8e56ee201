#pragma once
// The backup page's list behind its widgets: the folder scan, what a snapshot holds, and the
// turn that collapses refresh requests made while a scan runs. No widgets; the scan runs on
// any thread, BackupRefreshTurn on the interface thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::sync {

// The backup folder as last scanned: its path and its modification time in nanoseconds.
struct BackupStamp {
    std::filesystem::path folder;
    std::int64_t mtime_ns = 0;
    friend bool operator==(const BackupStamp&, const BackupStamp&) = default;
};

struct BackupScan {
    BackupStamp stamp;
    // Snapshot names, newest first; nothing when an unforced scan found the stamp unchanged.
    std::optional<std::vector<std::string>> names;
};

// Lists the snapshot folders of `folder` (valid names only, plain files never). A missing
// folder gives an empty list and is not created. Throws std::filesystem_error when the
// folder cannot be read.
BackupScan scan_backups(const std::filesystem::path& folder, const std::optional<BackupStamp>& last,
                        bool force);

// What one snapshot folder holds, for its row: per flavour its display name and accounts,
// an account that lacks one of the two files marked with the one it has, for example
// "正式服：WOW1、WOW2（仅 Corvane）；怀旧服：WOW3". "空备份" when it holds no file.
std::string snapshot_contents(const std::filesystem::path& snapshot);

// One scan at a time: a request during a scan is remembered as one re-run, forcing when any
// of the requests it stands for forced.
class BackupRefreshTurn {
  public:
    // True: start a scan now (the turn is then busy). False: remembered for later.
    bool request(bool force);
    // The scan ended: the force flag of the re-run to start now, if one was asked for (the
    // turn stays busy for it), else nothing and the turn is free.
    std::optional<bool> finish();
    bool busy() const { return busy_; }

  private:
    bool busy_ = false;
    std::optional<bool> pending_;
};

}  // namespace varnel::sync
