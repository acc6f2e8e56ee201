#pragma once
// The signed-in main window in this process with the real core controller over a sample game
// installation and the stand-in service: the sync page, the backup page and the add-on page's
// sync strip as the player sees them, answered dialogs included.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/session.h"
#include "account/token_manager.h"
#include "app/settings.h"
#include "platform/process.h"
#include "platform/text.h"
#include "sample_install/sample_install.h"
#include "shell/core_frame.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/ui_test.h"
#include "ui/pages/account_list.h"
#include "ui/pages/backup_page.h"
#include "ui/pages/sync_page.h"
#include "ui/pages/sync_strip.h"
#include "ui/shell/footer.h"
#include "ui/shell/main_window.h"
#include "ui/shell/navigation_bar.h"
#include "ui/shell/page_host.h"
#include "ui/shell/shell_window.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/check_box.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui::test {

namespace fs = std::filesystem;
using nlohmann::json;

inline wxPoint centre(wxWindow* w) {
    const wxRect r = w->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}
inline void click(wxWindow* w) { click_at(centre(w)); }

// One dialog as the player saw it.
struct SeenDialog {
    std::string title;
    std::string message;
};

class SyncPagesTest : public ::testing::Test {
  protected:
    struct Start {
        std::vector<std::string> flavours = {"titan"};
        std::vector<sample::SampleAccount> accounts;  // empty: the sample's three
        std::vector<std::string> ticked;              // accounts ticked in every flavour
        bool auto_sync = true;
        std::chrono::milliseconds first_backup{std::chrono::hours(1)};
    };

    void SetUp() override {
        move_pointer(wxPoint(1590, 990));
        program_folder = dir.path() / platform::path_from_utf8("Varnel 插件");
        fs::create_directories(program_folder);
        program = program_folder / platform::executable_file_name("VarnelUpdater");
        varnel::test::write_file(program, "program");
        MessageDialog::set_shown_hook([this](MessageDialog& d) { on_dialog(d); });
    }

    void TearDown() override {
        core.reset();
        // The shell's status refresh calls into the core: the shell goes with it.
        if (window) window->discard_shell();
        window.reset();
        if (frame) frame->Destroy();
        MessageDialog::set_shown_hook({});
        pump(50);
    }

    // Makes the game, the settings and the signed-in window with every controller.
    void start(const Start& s) {
        sample::SampleOptions options;
        options.flavours = s.flavours;
        options.accounts = s.accounts;
        game = sample::create_sample_install(dir.path(), options);
        json config = {{"first", false}, {"auto_sync", s.auto_sync}};
        for (const auto& f : s.flavours) {
            config["path"][f] = platform::path_text(game.flavour_dir(f));
            for (const auto& a : s.ticked) config["sync_account"][f][a] = true;
        }
        varnel::test::write_file(program_folder / "config.json", config.dump());
        settings = std::make_unique<settings::SettingsStore>(program_folder / "config.json");
        const std::string token = service.issue_token();
        store.save_token(token);
        session.set_token(token);
        session.set_user(account::UserInfo{"42", "小明"});

        frame = new wxFrame(nullptr, wxID_ANY, "VarnelUpdater v2.7.0", wxPoint(30, 30),
                            wxSize(WINDOW_WIDTH, WINDOW_HEIGHT), wxBORDER_NONE);
        install_theme(frame);
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        window = std::make_unique<MainWindow>(frame, "2.7.0", MainWindowActions{});
        shell::ProgramTiming timing;
        timing.backup_first = s.first_backup;
        shell::CoreHooks hooks;
        hooks.update_poll = [](std::function<void()>) {};
        hooks.first_addon_pass = [] {};
        hooks.open_path = [this](const fs::path& p, std::error_code&) { opened.push_back(p); };
        core = std::make_unique<shell::CoreFrame>(
            shell::CoreContext{*window, *settings, session, store, service.config(), "2.7.0",
                               program, program_folder, dir / "Startup", timing, [] { return 1; }},
            std::move(hooks));
        frame->Show();
        ASSERT_TRUE(wait_until_mapped(frame));
        pump(300);
    }

    ShellWindow& shell() { return *window->shell(); }
    SyncPage& sync_page() { return *shell().sync_page(); }
    BackupPage& backup_page() { return *shell().backup_page(); }
    AccountList& accounts() { return *sync_page().accounts(); }

    // The page, shown through its navigation button, as a player does.
    void open(shell::PageKey page) {
        const auto key = std::string(shell::page_key(page));
        wxWindow* button = shell().navigation()->button(key);
        ASSERT_NE(button, nullptr);
        click(button);
        ASSERT_TRUE(pump_until([&] { return shell().pages()->current() == page; }, 5000));
        pump(100);
    }

    // Answers the next dialogs, in order, with these button values ("yes", "no", "ok").
    void answer(std::vector<std::string> values) {
        for (auto& v : values) answers.push_back(std::move(v));
    }
    void on_dialog(MessageDialog& d) {
        dialogs.push_back({d.title_label()->text().utf8_string(), d.message().utf8_string()});
        move_pointer(d.GetScreenPosition() + wxPoint(d.GetSize().x / 2, 40));
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected dialog " << dialogs.back().title << ": "
                          << dialogs.back().message;
            d.cancel();
            return;
        }
        const std::string value = answers.front();
        answers.pop_front();
        Button* button = d.button(value);
        if (!button) {
            ADD_FAILURE() << "no button " << value << " in " << dialogs.back().title;
            d.cancel();
            return;
        }
        EXPECT_TRUE(wait_until_mapped(&d));
        MessageDialog* dialog = &d;
        d.call_later(8000, [dialog] {
            ADD_FAILURE() << "the dialog was not answered";
            dialog->cancel();
        });
        click(button);
    }
    bool dialogs_answered(int timeout_ms = 20000) {
        return pump_until([&] { return answers.empty(); }, timeout_ms);
    }
    std::vector<std::string> dialog_titles() const {
        std::vector<std::string> titles;
        for (const auto& d : dialogs) titles.push_back(d.title);
        return titles;
    }

    json config() const {
        return json::parse(varnel::test::read_file(program_folder / "config.json"));
    }
    fs::path save_path(const std::string& flavour = "titan") const {
        return game.flavour_dir(flavour) / "Interface" / "AddOns" / "CorvaneDB";
    }
    std::string toc(const std::string& flavour = "titan") const {
        std::error_code ec;
        if (!fs::exists(save_path(flavour) / "CorvaneDB.toc", ec)) return {};
        return varnel::test::read_file(save_path(flavour) / "CorvaneDB.toc");
    }
    static bool lists(const std::string& toc_text, const std::string& account) {
        return toc_text.find("\n" + account + ".lua") != std::string::npos;
    }
    std::string status_text() {
        return shell().footer()->status_line().label()->text().utf8_string();
    }

    varnel::test::TempDir dir;
    fs::path program_folder, program;
    varnel::test::StandInService service;
    account::TokenManager store{dir / "roaming"};
    account::AccountSession session;
    sample::SampleInstall game;
    std::unique_ptr<settings::SettingsStore> settings;
    wxFrame* frame = nullptr;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<shell::CoreFrame> core;
    std::vector<fs::path> opened;
    std::deque<std::string> answers;
    std::vector<SeenDialog> dialogs;
};

}  // namespace varnel::ui::test
