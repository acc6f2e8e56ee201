#pragma once
// What the sync and backup controller needs from the window: the message dialogs and the
// widgets of the sync and backup pages. The interface thread implements and calls them.

#include <string_view>

namespace varnel::sync {

class SyncDialogs {
  public:
    virtual ~SyncDialogs() = default;
    virtual void showinfo(std::string_view title, std::string_view message) = 0;
    virtual void showerror(std::string_view title, std::string_view message) = 0;
    virtual bool askyesno(std::string_view title, std::string_view message) = 0;
};

// The widgets that the shell builds for the controller; any of them may be absent.
class SyncPageView {
  public:
    virtual ~SyncPageView() = default;
    virtual void set_start_button(std::string_view text, bool enabled) = 0;
    virtual void set_stop_button_enabled(bool enabled) = 0;
    // Whether the backup page's record host exists.
    virtual bool has_backup_frame() const = 0;
    // Rescans the snapshot list (forced), redraws it and fits the window.
    virtual void refresh_backups() = 0;
};

}  // namespace varnel::sync
