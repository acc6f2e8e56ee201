#pragma once
// The main window's shell below the header, after sign-in: the navigation bar (laid into the
// header), the page host, the account strip and the footer with the status line; the build
// operations that give the page controllers their views; the error panel; and the 250 ms
// status refresh, which runs only while the window is visible. Interface thread only.

#include <functional>
#include <memory>
#include <vector>

#include <wx/panel.h>
#include <wx/timer.h>

#include "shell/shell_builder.h"
#include "shell/window_host.h"

class wxTopLevelWindow;

namespace varnel::ui {

class AccountStrip;
class ErrorPanel;
class Footer;
class HelpPage;
class NavigationBar;
class PageHost;
class SettingsPage;
class WindowHeader;

class ShellWindow final : public wxPanel, public shell::ShellBuilder {
  public:
    static constexpr int STATUS_REFRESH_MS = 250;
    static constexpr int FIRST_REFRESH_MS = 200;

    // Builds the shell under `header` in `root` (whose vertical sizer holds the header).
    ShellWindow(wxTopLevelWindow* root, WindowHeader& header, shell::ShellHooks hooks);
    ~ShellWindow() override;

    shell::SettingsView& build_settings(shell::SettingsPage page) override;
    shell::HelpView& build_help(shell::HelpPage page) override;
    addons::PathView& build_path(shell::PathPageInput input) override;
    sync::SyncPageView* build_sync(shell::SyncPageInput input) override;
    cloud::CloudView& build_cloud(shell::CloudPageInput input) override;

    void show_page(shell::PageKey page) override;
    shell::StatusLineView& status_line() override;
    void show_account_strip(std::string_view text) override;
    void show_error_panel(shell::ErrorPanel panel) override;
    void finish() override;

    // Keeps the window at 1040 x 800.
    void fit_window();
    // Lays the navigation bar into the header again when it is not there.
    void sync_access_state();
    // Called with every status refresh (the sync page's indicators).
    void add_status_refresh(std::function<void()> refresh);

    NavigationBar* navigation() const { return navigation_; }
    PageHost* pages() const { return pages_; }
    Footer* footer() const { return footer_; }
    AccountStrip* account_strip() const { return strip_; }
    SettingsPage* settings_page() const { return settings_; }
    HelpPage* help_page() const { return help_; }
    ErrorPanel* error_panel() const { return error_; }
    // How many status refreshes ran (the refresh is otherwise invisible while nothing changes).
    long status_refreshes() const { return refreshes_; }
    bool status_refresh_running() const { return timer_.IsRunning(); }

  private:
    void refresh_status();
    void update_refresh_timer();

    wxTopLevelWindow* root_;
    WindowHeader& header_;
    shell::ShellHooks hooks_;
    NavigationBar* navigation_ = nullptr;
    PageHost* pages_ = nullptr;
    AccountStrip* strip_ = nullptr;
    Footer* footer_ = nullptr;
    SettingsPage* settings_ = nullptr;
    HelpPage* help_ = nullptr;
    ErrorPanel* error_ = nullptr;
    struct AbsentPages;
    std::unique_ptr<AbsentPages> absent_;
    std::vector<std::function<void()>> refreshers_;
    wxTimer timer_;
    bool finished_ = false;
    long refreshes_ = 0;
};

}  // namespace varnel::ui
