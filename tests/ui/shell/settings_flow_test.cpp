// The settings page as the player uses it, with its real controller: switches clicked on the X
// server flip their keys in config.json, the auto-start switch writes and removes the real
// autostart entry (and flips back when the folder cannot take it), and the open buttons hand
// the right paths to the opener, for a program folder with a blank and Chinese characters.

#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/autostart.h"
#include "shell/menu_frame.h"
#include "support/temp_dir.h"
#include "support/ui_test.h"
#include "ui/pages/settings_page.h"
#include "ui/shell/main_window.h"
#include "ui/shell/shell_window.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/switch.h"
#include "ui/toolkit/theme.h"

namespace fs = std::filesystem;

namespace varnel::ui {
namespace {

using shell::SwitchKey;

wxPoint centre(wxWindow* w) {
    const wxRect r = w->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

nlohmann::json config(const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
}

class SettingsFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        test::move_pointer(wxPoint(1590, 990));
        folder = dir.path() / "魔兽 工具";
        fs::create_directories(folder / "logs");
        std::ofstream(folder / "logs" / "app.log") << "x\n";
        std::ofstream(folder / "config.json") << R"({"auto_sync": true, "first": false})";
        startup = dir.path() / "autostart";
        store = std::make_unique<settings::SettingsStore>(folder / "config.json");

        frame = new wxFrame(nullptr, wxID_ANY, "VarnelUpdater v2.7.0", wxPoint(30, 30),
                            wxSize(WINDOW_WIDTH, WINDOW_HEIGHT), wxBORDER_NONE);
        install_theme(frame);
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        window = std::make_unique<MainWindow>(frame, "2.7.0", MainWindowActions{});
    }
    void start() {
        shell::ShellBuilder& built = window->build_shell({});
        shell::MenuHooks hooks;
        hooks.set_account = [this](std::optional<shell::AccountMenu> m) { window->set_account(m); };
        hooks.open_path = [this](const fs::path& p, std::error_code&) { opened.push_back(p); };
        hooks.open_url = [](std::string_view, std::error_code&) {};
        shell::MenuOptions options;
        options.program = folder / "VarnelUpdater";
        options.program_folder = folder;
        options.startup_folder = startup;
        options.nickname = "玩家小明";
        menu = std::make_unique<shell::MenuFrame>(built, window->dialogs(), window->dispatcher(),
                                                  hooks, *store, options);
        built.finish();
        built.show_page(shell::PageKey::settings);
        frame->Show();
        ASSERT_TRUE(test::wait_until_mapped(frame));
        test::pump(300);
    }
    void TearDown() override {
        menu.reset();
        window.reset();
        frame->Destroy();
        test::pump(30);
    }
    AppleSwitch* sw(SwitchKey key) { return window->shell()->settings_page()->switch_of(key); }
    // Clicks a switch and waits until it shows `on`.
    bool click_to(SwitchKey key, bool on) {
        test::click_at(centre(sw(key)));
        return test::pump_until([&] { return sw(key)->value() == on; }, 10000);
    }

    varnel::test::TempDir dir;
    fs::path folder, startup;
    std::unique_ptr<settings::SettingsStore> store;
    wxFrame* frame = nullptr;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<shell::MenuFrame> menu;
    std::vector<fs::path> opened;
};

TEST_F(SettingsFlow, SwitchesFlipTheirKeysInConfigJson) {
    start();
    struct Case {
        SwitchKey key;
        const char* setting;
    };
    const Case cases[] = {{SwitchKey::auto_sync, "auto_sync"},
                          {SwitchKey::auto_backup, "auto_backup"},
                          {SwitchKey::auto_corvane, "auto_corvane"},
                          {SwitchKey::auto_varnelx, "auto_varnelx"},
                          {SwitchKey::auto_ostravel, "auto_ostravel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_NE(sw(c.key), nullptr);
        ASSERT_TRUE(sw(c.key)->value());  // missing keys count as on
        ASSERT_TRUE(click_to(c.key, false));
        EXPECT_EQ(config(folder / "config.json")[c.setting], false);
        ASSERT_TRUE(click_to(c.key, true));
        EXPECT_EQ(config(folder / "config.json")[c.setting], true);
    }
}

TEST_F(SettingsFlow, AutoStartWritesTheEntryWithMinimizedAndRemovesIt) {
    start();
    const fs::path entry = menu->shortcut_path();
    EXPECT_EQ(entry.parent_path(), startup);
    ASSERT_FALSE(sw(SwitchKey::auto_start)->value());
    ASSERT_TRUE(click_to(SwitchKey::auto_start, true));
    ASSERT_TRUE(test::pump_until([&] { return fs::exists(entry); }));
    auto written = platform::read_autostart_entry(entry);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->program, folder / "VarnelUpdater");
    EXPECT_EQ(written->arguments, std::vector<std::string>{"--minimized"});
    EXPECT_EQ(written->working_folder, folder);
    EXPECT_EQ(config(folder / "config.json")["auto_start"], true);

    ASSERT_TRUE(click_to(SwitchKey::auto_start, false));
    EXPECT_TRUE(test::pump_until([&] { return !fs::exists(entry); }));
    EXPECT_EQ(config(folder / "config.json")["auto_start"], false);
}

TEST_F(SettingsFlow, AnUnwritableStartupFolderFlipsTheSwitchBack) {
    // A file where the folder should be: no entry can be written there (also for root).
    std::ofstream(startup) << "not a folder";
    start();
    test::click_at(centre(sw(SwitchKey::auto_start)));
    test::pump(500);
    EXPECT_FALSE(sw(SwitchKey::auto_start)->value());
    EXPECT_FALSE(config(folder / "config.json").contains("auto_start"));
    // On the screen too: no "on" track colour in the switch.
    const wxImage picture = test::shot(frame, "flipped-back");
    const wxRect r = sw(SwitchKey::auto_start)->GetScreenRect();
    const wxPoint at = r.GetPosition() - frame->GetScreenPosition();
    int on = 0;
    for (int y = at.y; y < at.y + r.height; ++y)
        for (int x = at.x; x < at.x + r.width; ++x)
            if (test::near(test::pixel(picture, x, y), colour(SWITCH_TRACK_ON), 8)) ++on;
    EXPECT_EQ(on, 0);
}

TEST_F(SettingsFlow, OpenButtonsHandTheProgramFolderAndTheLogToTheOpener) {
    start();
    SettingsPage* page = window->shell()->settings_page();
    test::click_at(centre(page->tool_button(0)));  // "打开目录"
    ASSERT_TRUE(test::pump_until([&] { return opened.size() == 1; }));
    test::click_at(centre(page->tool_button(1)));  // "打开日志"
    ASSERT_TRUE(test::pump_until([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[0], folder);
    EXPECT_EQ(opened[1], folder / "logs" / "app.log");
}

}  // namespace
}  // namespace varnel::ui
