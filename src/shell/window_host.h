#pragma once
// The main window as the composition sees it, from start-up to exit: the header (present from
// the first moment), the login view under it, the shell that replaces the login view after
// sign-in, and the application's restart and quit. The window implements it (src/ui);
// tests/shell fakes it.
//
// Thread: interface thread, except restart_app and quit_app (any thread). Ownership: the
// window owns everything it builds; the core owns the callbacks it passes in.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addons/flavours.h"
#include "app/dialogs.h"
#include "app/dispatcher.h"
#include "app/settings.h"
#include "shell/shell_builder.h"

namespace varnel::selfupdate {
class UpdateView;
}

namespace varnel::shell {

struct MenuEntry {
    std::string label;             // "登出", "重启程序", "退出程序"
    std::function<void()> action;  // runs after the menu has closed
};

// The header's account button and its menu.
struct AccountMenu {
    std::string button_text;  // the nickname followed by "  ▾"
    std::vector<MenuEntry> entries;
};

// The login view under the header; the account button is hidden while it shows.
struct LoginViewContent {
    std::string url;             // the login page for the web area; always https
    std::string title;           // "扫码登录"
    std::string subtitle;        // "使用微信扫码，登录后管理插件与配置"
    std::string browser_button;  // "二维码无法显示？使用浏览器登录"
    std::function<void()> open_in_browser;
};

// What the program update card's buttons call once an update has failed.
struct UpdateCardInput {
    std::function<void()> retry;  // "重新下载": a new attempt
    std::function<void()> go_on;  // "继续登录": on to the sign-in with this version
};

struct ShellHooks {
    // After every page switch (navigation click or show_page).
    std::function<void(PageKey)> page_shown;
    // What the footer's "角色总览" reads: the settings (its own keys), the live pathTbl and the
    // program folder (cache/, _internal/). Without `paths` the footer has no overview button.
    settings::SettingsStore* settings = nullptr;
    std::function<addons::PathRows()> paths;
    std::filesystem::path program_folder;
    // The status line while the overview window is being built: the notice shown (muted, no
    // time-out), and cleared only while the line still shows it. Either may be empty.
    std::function<void(const std::string&)> show_overview_notice;
    std::function<void(const std::string&)> clear_overview_notice;
};

class WindowHost {
  public:
    virtual ~WindowHost() = default;

    virtual Dispatcher& dispatcher() = 0;
    // The program's one set of message dialogs. Its notice() goes to the status line once the
    // shell exists (the core routes it there).
    virtual Dialogs& dialogs() = 0;

    // The header's account button: hidden with nothing, else shown with its menu.
    virtual void set_account(std::optional<AccountMenu> menu) = 0;

    // The program update's progress card, made once and hidden; while its model is visible it
    // takes the place under the header. Called once, before the start-up check.
    virtual selfupdate::UpdateView& update_card(UpdateCardInput input) = 0;

    // Replaces what lies under the header with the login view. Throws when it cannot be built.
    virtual void show_login_view(LoginViewContent content) = 0;
    // Removes the login view; nothing when none is shown.
    virtual void close_login_view() = 0;

    // Builds the shell under the header (navigation, page host with five empty pages, account
    // strip, footer with the status line) and returns it; the pages are filled by the build
    // operations. Throws when the window cannot be built.
    virtual ShellBuilder& build_shell(ShellHooks hooks) = 0;
    // Removes a shell whose building failed part-way, so that the window shows the header
    // only. Never throws.
    virtual void discard_shell() noexcept = 0;
    // Closes the shell's character overview window when one is open; nothing without a shell.
    virtual void close_overview() {}

    // Starts a new instance, then quits; false when the new instance could not be started (the
    // player has been told and this one goes on). And the orderly exit. Any thread.
    virtual bool restart_app() = 0;
    virtual void quit_app() = 0;
};

}  // namespace varnel::shell
