#pragma once
// A window without widgets for the shell's controllers: it implements the window host and the
// shell builder, records every call in order, and hands out recording views.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "addons/addon_view.h"
#include "addons/path_frame.h"
#include "cloud/cloud_backup_frame.h"
#include "selfupdate/update_view.h"
#include "selfupdate/version_view.h"
#include "shell/shell_builder.h"
#include "shell/window_host.h"
#include "support/recording_dialogs.h"
#include "sync/sync_backup_view.h"

namespace varnel::test {

class RecordingStatusLine : public shell::StatusLineView {
  public:
    void show_status(std::string_view text, shell::Tone tone) override {
        shown.emplace_back(std::string(text), tone);
    }
    std::string text() const { return shown.empty() ? std::string() : shown.back().first; }
    shell::Tone tone() const { return shown.empty() ? shell::Tone::muted : shown.back().second; }
    std::vector<std::pair<std::string, shell::Tone>> shown;
};

class RecordingSettingsView : public shell::SettingsView {
  public:
    void set_switch(shell::SwitchKey key, bool on) override { switches[key] = on; }
    std::map<shell::SwitchKey, bool> switches;
};

class RecordingHelpView : public shell::HelpView {
  public:
    struct Question {
        std::string button;
        bool shown = false;
    };
    void set_question(std::size_t index, std::string_view text, bool shown) override {
        questions[index] = {std::string(text), shown};
    }
    void show_support_contact(std::string_view text) override { support = std::string(text); }
    bool put_on_clipboard(std::string_view text) override {
        if (!clipboard_works) return false;
        clipboard = std::string(text);
        return true;
    }
    std::map<std::size_t, Question> questions;
    std::string support;
    std::optional<std::string> clipboard;
    bool clipboard_works = true;
};

class RecordingPathView : public addons::PathView {
  public:
    void show_path_row(std::string_view wowType, const std::string& text, bool valid,
                       bool clear_enabled) override {
        rows[std::string(wowType)] = {text, valid, clear_enabled};
    }
    std::optional<std::filesystem::path> choose_folder(const std::string&) override {
        return chosen;
    }
    struct Row {
        std::string text;
        bool valid = false;
        bool clear_enabled = false;
    };
    std::map<std::string, Row> rows;
    std::optional<std::filesystem::path> chosen;
};

class RecordingAddonView : public addons::AddonView {
  public:
    void show_version_cell(std::string_view addon, std::string_view wowType,
                           const std::string& text, addons::CellTone tone) override {
        cells[std::string(addon) + "/" + std::string(wowType)] = {text, tone};
    }
    void show_reinstall_button(std::string_view addon, const std::string& text,
                               bool enabled) override {
        buttons[std::string(addon)] = {text, enabled};
    }
    std::map<std::string, std::pair<std::string, addons::CellTone>> cells;
    std::map<std::string, std::pair<std::string, bool>> buttons;
};

class RecordingVersionView : public selfupdate::VersionView {
  public:
    void show_check_button(const std::string& text, bool enabled) override {
        button = {text, enabled};
    }
    void show_update_available(bool shown) override { update_available = shown; }
    void show_location_warning(const std::string& text) override { warning = text; }
    std::pair<std::string, bool> button;
    bool update_available = false;
    std::string warning;
};

// The sync and backup pages before they exist: nothing drawn, no backup list.
class RecordingSyncView : public sync::SyncBackupView {
  public:
    void set_start_button(std::string_view text, bool enabled) override {
        start = {std::string(text), enabled};
    }
    void set_stop_button_enabled(bool enabled) override { stop_enabled = enabled; }
    bool has_backup_frame() const override { return false; }
    void refresh_backups() override { ++refreshes; }
    std::pair<std::string, bool> start{};
    bool stop_enabled = false;
    int refreshes = 0;
};

class RecordingCloudView : public cloud::CloudBackupView {
  public:
    void set_panel_visible(bool v) override { visible = v; }
    void set_status(std::string_view text) override { status = std::string(text); }
    void set_buttons(bool b, bool r) override { buttons = {b, r}; }
    bool visible = false;
    std::string status;
    std::pair<bool, bool> buttons{};
};

// The shell: each operation is recorded as one line of `calls` ("build_settings", "show_page
// 设置", ...), in order.
class FakeShell : public shell::ShellBuilder {
  public:
    shell::SettingsView& build_settings(shell::SettingsPage page) override {
        return built("build_settings", settings_page, std::move(page), settings_view);
    }
    shell::HelpView& build_help(shell::HelpPage page) override {
        return built("build_help", help_page, std::move(page), help_view);
    }
    addons::PathView& build_path(shell::PathPageInput input) override {
        return built("build_path", path_input, std::move(input), path_view);
    }
    addons::AddonView& build_addons(shell::AddonPageInput input) override {
        return built("build_addons", addon_input, std::move(input), addon_view);
    }
    selfupdate::VersionView& build_version(shell::VersionPageInput input) override {
        return built("build_version", version_input, std::move(input), version_view);
    }
    sync::SyncBackupView& build_sync(shell::SyncPageInput input) override {
        return built("build_sync", sync_input, std::move(input), sync_view);
    }
    cloud::CloudBackupView& build_cloud(shell::CloudPageInput input) override {
        return built("build_cloud", cloud_input, std::move(input), cloud_view);
    }
    void show_page(shell::PageKey page) override {
        record("show_page " + std::string(shell::page_key(page)));
        current = page;
    }
    shell::StatusLineView& status_line() override { return status; }
    void sync_access_state() override { record("sync_access_state"); }
    void show_account_strip(std::string_view text) override {
        record("show_account_strip");
        account_strip = std::string(text);
    }
    void show_error_panel(shell::ErrorPanel panel) override {
        record("show_error_panel");
        error_panel = std::move(panel);
    }
    void finish() override { record("finish"); }

    void record(std::string call) {
        if (fail_at == call) throw std::runtime_error("widget failed: " + call);
        calls.push_back(std::move(call));
    }
    // One build operation: recorded, its input kept, its recording view handed out.
    template <typename Input, typename View>
    View& built(const char* call, std::optional<Input>& slot, Input input, View& view) {
        record(call);
        slot = std::move(input);
        return view;
    }

    std::vector<std::string> calls;
    std::string fail_at;  // the call that throws, to test a failed build
    std::optional<shell::SettingsPage> settings_page;
    std::optional<shell::HelpPage> help_page;
    std::optional<shell::PathPageInput> path_input;
    std::optional<shell::AddonPageInput> addon_input;
    std::optional<shell::VersionPageInput> version_input;
    std::optional<shell::SyncPageInput> sync_input;
    std::optional<shell::CloudPageInput> cloud_input;
    std::optional<shell::ErrorPanel> error_panel;
    std::optional<shell::PageKey> current;
    std::string account_strip;
    RecordingSettingsView settings_view;
    RecordingHelpView help_view;
    RecordingPathView path_view;
    RecordingAddonView addon_view;
    RecordingVersionView version_view;
    RecordingSyncView sync_view;
    RecordingCloudView cloud_view;
    RecordingStatusLine status;
};

// The window from start-up on: header, login view, the shell, restart and quit.
class FakeWindow : public shell::WindowHost {
  public:
    explicit FakeWindow(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

    Dispatcher& dispatcher() override { return dispatcher_; }
    Dialogs& dialogs() override { return dialogs_; }
    void set_account(std::optional<shell::AccountMenu> menu) override {
        calls.push_back(menu ? "set_account " + menu->button_text : "set_account none");
        account = std::move(menu);
    }
    selfupdate::UpdateView& update_card(shell::UpdateCardInput input) override {
        calls.push_back("update_card");
        card_input = std::move(input);
        return card;
    }
    void show_login_view(shell::LoginViewContent content) override {
        calls.push_back("show_login_view");
        login = std::move(content);
    }
    void close_login_view() override {
        calls.push_back("close_login_view");
        login.reset();
    }
    shell::ShellBuilder& build_shell(shell::ShellHooks h) override {
        calls.push_back("build_shell");
        if (fail_shell) throw std::runtime_error("no window");
        hooks = std::move(h);
        shell = std::make_unique<FakeShell>();
        shell->fail_at = shell_fail_at;
        return *shell;
    }
    void discard_shell() noexcept override {
        calls.push_back("discard_shell");
        shell.reset();
    }
    bool restart_app() override {
        ++restarts;
        return restart_works.load();
    }
    void quit_app() override { ++quits; }

    RecordingDialogs& recorded_dialogs() { return dialogs_; }

    std::vector<std::string> calls;
    std::optional<shell::AccountMenu> account;
    std::optional<shell::LoginViewContent> login;
    struct RecordingCard : selfupdate::UpdateView {
        void show_update(const selfupdate::UpdateViewModel& model) override {
            shown.push_back(model.status);
            visible = model.visible;
            failed = model.failed;
        }
        std::vector<std::string> shown;
        bool visible = false, failed = false;
    } card;
    std::optional<shell::UpdateCardInput> card_input;
    std::optional<shell::ShellHooks> hooks;
    std::unique_ptr<FakeShell> shell;
    bool fail_shell = false;
    std::string shell_fail_at;
    std::atomic<int> restarts{0};
    std::atomic<bool> restart_works{true};  // false: the new instance cannot be started
    std::atomic<int> quits{0};

  private:
    Dispatcher& dispatcher_;
    RecordingDialogs dialogs_;
};

}  // namespace varnel::test
