#pragma once
// The controller behind the account menu, the settings page and the help page: auto-start
// through the OS layer's start-up entry (with the move of the former program's entry), the
// settings switches saved at once, the tool and help buttons, and the support contact.
// Interface thread only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/dialogs.h"
#include "app/dispatcher.h"
#include "app/settings.h"
#include "app/timers.h"
#include "shell/shell_builder.h"
#include "shell/window_host.h"

namespace varnel::shell {

inline constexpr std::string_view kWebUrl = "https://www.varnel.example/";
inline constexpr std::string_view kManualUrl = "https://www.varnel.example/manual";
inline constexpr std::string_view kSupportGroup = "824613579";
inline constexpr std::string_view kSupportCode = "瓦内尔";

struct MenuOptions {
    std::filesystem::path program;         // the running executable
    std::filesystem::path program_folder;  // config.json and logs/ lie here
    std::filesystem::path startup_folder;  // where the auto-start entry goes
    bool plugin_updates = true;            // the add-on auto-update switches exist
    std::string nickname;                  // empty: "账号"
    std::chrono::milliseconds first_run_delay{3000};
};

// The siblings and the OS. Empty open functions use the OS layer's.
struct MenuHooks {
    std::function<void(std::optional<AccountMenu>)> set_account;  // the header's button
    std::function<void()> logout;
    std::function<void()> restart_app;
    std::function<void()> quit_app;
    std::function<void(const std::filesystem::path&, std::error_code&)> open_path;
    std::function<void(std::string_view, std::error_code&)> open_url;
};

class MenuFrame {
  public:
    // Moves a former entry over, builds the account menu, the settings page and the help page
    // (in that order), and on the first run schedules the auto-start entry.
    MenuFrame(ShellBuilder& shell, Dialogs& dialogs, Dispatcher& dispatcher, MenuHooks hooks,
              settings::SettingsStore& settings, MenuOptions options);
    ~MenuFrame();
    MenuFrame(const MenuFrame&) = delete;
    MenuFrame& operator=(const MenuFrame&) = delete;

    bool is_auto_start_enabled() const;
    // Writes or removes the entry; false (logged) when that failed.
    bool set_auto_start(bool enabled);
    void on_auto_start_checkbox_changed(bool on);
    bool update_auto_start_config_from_registry();
    bool migrate_legacy_startup_shortcut();
    // A switch of the "自动任务" group: saved under its key at once.
    void update_switch(SwitchKey key, bool on);

    void open_log();
    void open_program_folder();
    void open_web();
    void open_quest();
    std::string get_qq_info() const;

    // The help page.
    void on_question(std::size_t index);
    void refresh_support_contact();
    void copy_support_group();

    const std::filesystem::path& shortcut_path() const { return shortcut_path_; }
    const std::filesystem::path& legacy_shortcut_path() const { return legacy_shortcut_path_; }

  private:
    void create_menus();
    void save_switch(std::string_view key, bool on);
    void open(const std::filesystem::path& target);
    void open_address(std::string_view url);

    ShellBuilder& shell_;
    Dialogs& dialogs_;
    Dispatcher& dispatcher_;
    MenuHooks hooks_;
    settings::SettingsStore& settings_;
    const MenuOptions options_;
    std::filesystem::path program_;
    std::filesystem::path shortcut_path_;
    std::filesystem::path legacy_shortcut_path_;
    SettingsView* settings_view_ = nullptr;
    HelpView* help_view_ = nullptr;
    std::optional<std::size_t> open_question_;
    UiTimer first_run_;
};

// The key under which a switch is saved ("auto_start", "auto_sync", ...).
std::string_view switch_setting(SwitchKey key);

// The digits after "QQ群" and a colon (full-width or ASCII) in a support-contact text.
std::optional<std::string> support_group_number(std::string_view text);

}  // namespace varnel::shell
