#pragma once
// The application object: the main window, its tray icon, showing and hiding, restart and
// quit, and the start-up sequence after the window exists (retired add-on cleanup, program
// update check, token store and sign-in). Interface thread unless a method says otherwise.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "account/account_api.h"
#include "account/login_view.h"
#include "account/session.h"
#include "app/settings.h"
#include "ui/bridge/themed_dialogs.h"

namespace varnel::account {
class LoginController;
class TokenManager;
}  // namespace varnel::account
namespace varnel::selfupdate {
class UpdateManager;
}

namespace varnel::ui {

class TrayIcon;
class MainWindow;

struct StartOptions {
    std::filesystem::path program_folder;
    std::vector<std::string> arguments;  // without the program name
    settings::SettingsStore* settings = nullptr;
};

class Application final : public wxFrame, private account::LoginView {
  public:
    explicit Application(StartOptions options);
    ~Application() override;

    // Starts the start-up program update check on a worker thread.
    void check_for_updates();
    // The continuation after the update check. Any thread.
    void on_no_update();
    // Hides the window; the program keeps running in the tray.
    void protocol_close_handler();
    // Posts a show-or-hide of the main window. Any thread.
    void toggle_window();
    // Posts the orderly exit. Any thread.
    void quit_app();
    // Starts a new instance, then quits. Any thread.
    void restart_app();

    bool start_minimized() const { return start_minimized_; }
    MainWindow& main_window() { return *main_window_; }
    const std::optional<account::UserInfo>& user_info() const { return user_info_; }

  private:
    // The sign-in's login view: the login page in place of the window's content.
    void show_login(const account::LoginCode& code) override;
    void close_login() override;

    void remove_retired_addons();
    void create_tray_icon();
    void center_window();
    void set_window_icon();
    void show_and_activate();
    void show_signed_in();
    [[noreturn]] void _quit_app();

    StartOptions options_;
    bool start_minimized_ = false;
    bool has_tray_ = false;
    std::string ver_;
    std::unique_ptr<TrayIcon> tray_icon_;
    std::unique_ptr<selfupdate::UpdateManager> updater_;
    account::TokenManager* config_manager_ = nullptr;
    account::AccountSession session_;  // holds existing_token
    ThemedDialogs dialogs_;
    std::unique_ptr<account::LoginController> loginer_;
    std::optional<account::UserInfo> user_info_;
    std::unique_ptr<MainWindow> main_window_;
    std::atomic<bool> quitting_{false};
};

}  // namespace varnel::ui
