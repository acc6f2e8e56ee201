#pragma once
// The sync and backup pages as their controller (SyncBackupFrame) sees them. The pages
// implement it and draw what they are told; interface thread only.

#include <string_view>

namespace varnel::sync {

// The widgets that the shell builds for the controller; any of them may be absent.
class SyncBackupView {
  public:
    virtual ~SyncBackupView() = default;
    virtual void set_start_button(std::string_view text, bool enabled) = 0;
    virtual void set_stop_button_enabled(bool enabled) = 0;
    // Whether the backup page's record host exists.
    virtual bool has_backup_frame() const = 0;
    // Rescans the snapshot list (forced), redraws it and fits the window.
    virtual void refresh_backups() = 0;
};

}  // namespace varnel::sync
