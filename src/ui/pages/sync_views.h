#pragma once
// The sync controller's view over the sync page and the backup page (SyncBackupView): the
// start and stop buttons of the sync page, the backup list of the backup page. Interface
// thread only.

#include <functional>

#include "sync/sync_backup_view.h"

namespace varnel::ui {

class BackupPage;
class SyncPage;

class SyncPagesView final : public sync::SyncBackupView {
  public:
    // `fit` keeps the window at its fixed size after the list changed.
    SyncPagesView(SyncPage& sync, BackupPage& backups, std::function<void()> fit);

    void set_start_button(std::string_view text, bool enabled) override;
    void set_stop_button_enabled(bool enabled) override;
    bool has_backup_frame() const override { return true; }
    void refresh_backups() override;

  private:
    SyncPage& sync_;
    BackupPage& backups_;
    std::function<void()> fit_;
};

}  // namespace varnel::ui
