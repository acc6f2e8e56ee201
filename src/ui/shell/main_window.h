#pragma once
// The main window from start-up on, as the core drives it: the header at the top (present from
// the first moment), under it either the login view or the shell, and the program's dialogs
// (their notices are only logged: the core draws notices through its own status-line model).
// It lives inside the application's borderless frame. Interface thread only, except
// restart_app and quit_app.

#include <functional>
#include <memory>
#include <string>

#include "shell/window_host.h"
#include "ui/bridge/themed_dialogs.h"

class wxTopLevelWindow;

namespace varnel::ui {

class LoginView;
class UpdateCard;
class ShellWindow;
class WindowHeader;

struct MainWindowActions {
    std::function<void()> hide;     // "×": the application's close handler
    std::function<bool()> restart;  // false: the new instance could not be started
    std::function<void()> quit;
};

class MainWindow final : public shell::WindowHost {
  public:
    // Lays the header into `root` (borderless, with an empty vertical sizer).
    MainWindow(wxTopLevelWindow* root, const std::string& version, MainWindowActions actions);
    ~MainWindow() override;

    Dispatcher& dispatcher() override;
    Dialogs& dialogs() override { return dialogs_; }
    void set_account(std::optional<shell::AccountMenu> menu) override;
    selfupdate::UpdateView& update_card(shell::UpdateCardInput input) override;
    void show_login_view(shell::LoginViewContent content) override;
    void close_login_view() override;
    shell::ShellBuilder& build_shell(shell::ShellHooks hooks) override;
    void discard_shell() noexcept override;
    void close_overview() override;
    bool restart_app() override;
    void quit_app() override;

    // The application has placed the window at start-up: the shell does not centre it again
    // (a player who moved it while signing in keeps it there).
    void record_start_position() { start_position_set_ = true; }

    WindowHeader& header() { return *header_; }
    LoginView* login_view() const { return login_; }
    ShellWindow* shell() const { return shell_; }

  private:
    wxTopLevelWindow* root_;
    MainWindowActions actions_;
    ThemedDialogs dialogs_;
    WindowHeader* header_ = nullptr;
    LoginView* login_ = nullptr;
    UpdateCard* card_ = nullptr;
    ShellWindow* shell_ = nullptr;
    bool start_position_set_ = false;
};

}  // namespace varnel::ui
