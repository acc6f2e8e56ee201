#pragma once
// The main window's shell below the header, after sign-in: the navigation bar (laid into the
// header), the page host with its five pages, the account strip and the footer with the status
// line; the build operations that hand the page controllers their views; the error panel; and
// the 250 ms status refresh while the window is shown. Interface thread only.

#include <functional>
#include <memory>
#include <vector>

#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "cloud/cloud_backup_view.h"
#include "shell/shell_builder.h"
#include "shell/window_host.h"
#include "sync/sync_backup_view.h"

class wxTopLevelWindow;

namespace varnel::ui {

class AccountStrip;
class Button;
class OverviewOpener;
class AddonPage;
class BackupPage;
class SyncPage;
class SyncStrip;
class CloudPanel;
class DeferredHelp;
class DeferredSettings;
class ErrorPanel;
class Footer;
class HelpPage;
class NavigationBar;
class Label;
class PageHost;
class SettingsPage;
class VersionActions;
class WindowHeader;

class ShellWindow final : public wxPanel, public shell::ShellBuilder {
  public:
    static constexpr int STATUS_REFRESH_MS = 250;
    static constexpr int FIRST_REFRESH_MS = 200;

    // Builds the shell in `root` below `header` (the root's vertical sizer holds the header
    // first). `dialogs` serves the views that ask the player. `start_position_set` is the
    // window's record of a start position (it outlives the shell): finish() centres the window
    // only without one, and records it.
    ShellWindow(wxTopLevelWindow* root, WindowHeader& header, Dialogs& dialogs,
                shell::ShellHooks hooks, bool& start_position_set);
    ~ShellWindow() override;

    shell::SettingsView& build_settings(shell::SettingsPage page) override;
    shell::HelpView& build_help(shell::HelpPage page) override;
    addons::PathView& build_path(shell::PathPageInput input) override;
    addons::AddonView& build_addons(shell::AddonPageInput input) override;
    selfupdate::VersionView& build_version(shell::VersionPageInput input) override;
    sync::SyncBackupView& build_sync(shell::SyncPageInput input) override;
    cloud::CloudBackupView& build_cloud(shell::CloudPageInput input) override;

    void show_page(shell::PageKey page) override;
    shell::StatusLineView& status_line() override;
    void show_account_strip(std::string_view text) override;
    void show_error_panel(shell::ErrorPanel panel) override;
    void finish() override;

    // Keeps the window at 1040 x 800.
    void fit_window();
    // Lays the navigation bar into the header again when it is not there.
    void sync_access_state() override;
    // Runs with every status refresh (a page's indicators).
    void add_status_refresh(std::function<void()> refresh);

    NavigationBar* navigation() const { return navigation_; }
    PageHost* pages() const { return pages_; }
    Footer* footer() const { return footer_; }
    AccountStrip* account_strip() const { return strip_; }
    // The settings and help pages are made when first shown: null until then.
    SettingsPage* settings_page() const;
    HelpPage* help_page() const;
    ErrorPanel* error_panel() const { return error_; }
    // The add-on page (path rows, version cells, reinstall buttons); null before build_path.
    AddonPage* addon_page() const { return addon_page_; }
    VersionActions* version_actions() const { return version_; }
    // The program-location warning at the bottom of the shell (hidden while it has no text).
    Label* location_warning() const { return warning_; }
    SyncPage* sync_page() const { return sync_page_; }
    BackupPage* backup_page() const { return backup_page_; }
    SyncStrip* sync_strip() const { return sync_strip_; }
    CloudPanel* cloud_panel() const { return cloud_; }
    // The footer's "角色总览" (null without the core's overview hooks) and its window.
    Button* overview_button() const { return overview_button_; }
    void close_overview();
    long status_refreshes() const { return refreshes_; }
    bool status_refresh_running() const { return timer_.IsRunning(); }

  private:
    void refresh_status();
    void on_root_shown(wxShowEvent& event);
    AddonPage& addon_page_in_frame();
    void show_location_warning(const std::string& text);
    // The sync and backup indicators (part of every status refresh).
    void refresh_sync_indicators();

    wxTopLevelWindow* root_;
    WindowHeader& header_;
    // The header and the navigation bar in it may go first when the whole window closes.
    wxWeakRef<wxWindow> header_alive_;
    wxWeakRef<wxWindow> navigation_alive_;
    Dialogs& dialogs_;
    shell::ShellHooks hooks_;
    NavigationBar* navigation_ = nullptr;
    PageHost* pages_ = nullptr;
    AccountStrip* strip_ = nullptr;
    Footer* footer_ = nullptr;
    std::unique_ptr<OverviewOpener> overview_;
    Button* overview_button_ = nullptr;
    std::unique_ptr<DeferredSettings> settings_;
    std::unique_ptr<DeferredHelp> help_;
    AddonPage* addon_page_ = nullptr;
    CloudPanel* cloud_ = nullptr;
    VersionActions* version_ = nullptr;
    Label* warning_ = nullptr;
    ErrorPanel* error_ = nullptr;
    std::unique_ptr<shell::SyncPageInput> sync_input_;
    SyncPage* sync_page_ = nullptr;
    BackupPage* backup_page_ = nullptr;
    SyncStrip* sync_strip_ = nullptr;
    std::unique_ptr<sync::SyncBackupView> sync_view_;
    std::unique_ptr<cloud::CloudBackupView> absent_cloud_;
    std::vector<std::function<void()>> refreshers_;
    wxTimer timer_;
    bool& start_position_set_;
    // The refresh starts with finish(): before it the pages are still being built.
    bool finished_ = false;
    long refreshes_ = 0;
};

}  // namespace varnel::ui
