#pragma once
// The application object: it owns the windows (the main window and its tray icon) and does
// showing and hiding, restart and quit, and the retired add-on cleanup before anything else.
// What the window shows after that (the update check, the sign-in, the signed-in program) is
// the composition's (shell::Program). Interface thread unless a method says otherwise.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "app/settings.h"
#include "shell/timing.h"

namespace varnel::shell {
class Program;
}

namespace varnel::ui {

class TrayIcon;
class MainWindow;

struct StartOptions {
    std::filesystem::path program_folder;
    std::vector<std::string> arguments;  // without the program name
    settings::SettingsStore* settings = nullptr;
    shell::ProgramTiming timing;  // the shipped program keeps the defaults
};

class Application final : public wxFrame {
  public:
    explicit Application(StartOptions options);
    ~Application() override;

    // Hides the window; the program keeps running in the tray.
    void protocol_close_handler();
    // Posts a show-or-hide of the main window. Any thread.
    void toggle_window();
    // Posts the orderly exit. Any thread.
    void quit_app();
    // Starts a new instance, then quits; false (and the player told) when it cannot be started.
    // Any thread.
    bool restart_app();

    bool start_minimized() const { return start_minimized_; }
    MainWindow& main_window() { return *main_window_; }
    shell::Program& program() { return *program_; }

  private:
    void remove_retired_addons();
    void create_tray_icon();
    void center_window();
    void set_window_icon();
    void show_and_activate();
    [[noreturn]] void _quit_app();

    StartOptions options_;
    bool start_minimized_ = false;
    bool has_tray_ = false;
    std::string ver_;
    std::unique_ptr<TrayIcon> tray_icon_;
    std::unique_ptr<MainWindow> main_window_;
    std::unique_ptr<shell::Program> program_;  // after the window it drives
    std::atomic<bool> quitting_{false};
};

}  // namespace varnel::ui
