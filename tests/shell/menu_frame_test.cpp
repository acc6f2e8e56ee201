// The menu controller on real files: the settings switches in config.json, the auto-start
// entry in a real Startup folder (with the move of the former entry), the tool and help
// buttons, and the account menu.

#include "shell/menu_frame.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/log.h"
#include "fake_shell.h"
#include "platform/autostart.h"
#include "platform/process.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "support/virtual_loop.h"

namespace varnel::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

nlohmann::json read_config(const fs::path& file) {
    return nlohmann::json::parse(test::read_file(file));
}

struct MenuFixture {
    test::TempDir dir;
    // A program folder with a blank and Chinese characters, as players have them.
    fs::path program_folder = dir.path() / platform::path_from_utf8("Varnel 插件 更新");
    fs::path program = program_folder / platform::executable_file_name("VarnelUpdater");
    fs::path startup = dir / "Startup";
    std::unique_ptr<settings::SettingsStore> settings;
    test::VirtualLoop loop;
    test::FakeShell shell;
    test::RecordingDialogs dialogs;
    std::vector<std::string> opened;
    std::vector<std::string> accounts;
    std::optional<AccountMenu> menu;
    int logouts = 0, restarts = 0, quits = 0;
    std::unique_ptr<MenuFrame> frame;

    explicit MenuFixture(nlohmann::json config = {{"first", false}}) {
        fs::create_directories(program_folder);
        test::write_file(program, "program");
        test::write_file(program_folder / "config.json", config.dump());
        settings = std::make_unique<settings::SettingsStore>(program_folder / "config.json");
    }
    MenuFrame& make(std::string nickname = "小明", bool plugin_updates = true) {
        MenuHooks hooks;
        hooks.set_account = [this](std::optional<AccountMenu> m) { menu = std::move(m); };
        hooks.logout = [this] { ++logouts; };
        hooks.restart_app = [this] { ++restarts; };
        hooks.quit_app = [this] { ++quits; };
        hooks.open_path = [this](const fs::path& p, std::error_code& ec) {
            ec.clear();
            opened.push_back("path " + platform::path_text(p));
        };
        hooks.open_url = [this](std::string_view url, std::error_code& ec) {
            ec.clear();
            opened.push_back("url " + std::string(url));
        };
        MenuOptions options;
        options.program = program;
        options.program_folder = program_folder;
        options.startup_folder = startup;
        options.plugin_updates = plugin_updates;
        options.nickname = std::move(nickname);
        frame = std::make_unique<MenuFrame>(shell, dialogs, loop, std::move(hooks), *settings,
                                            std::move(options));
        return *frame;
    }
    fs::path entry() const {
        return platform::autostart_entry_path(startup, platform::path_text(program.filename()));
    }
    fs::path legacy_entry() const {
        return platform::autostart_entry_path(startup, platform::executable_file_name("VarnelVIP"));
    }
    nlohmann::json config() const { return read_config(program_folder / "config.json"); }
    const SwitchRow* row(SwitchKey key) const {
        for (const auto& g : shell.settings_page->groups)
            for (const auto& r : g.rows)
                if (r.key == key) return &r;
        return nullptr;
    }
};

TEST(MenuFrame, BuildsTheAccountMenuThenTheSettingsAndHelpPages) {
    MenuFixture f({{"first", false}, {"auto_sync", false}});
    f.make();
    EXPECT_EQ(f.shell.calls, (std::vector<std::string>{"build_settings", "build_help"}));
    ASSERT_TRUE(f.menu);
    EXPECT_EQ(f.menu->button_text, "小明  ▾");
    std::vector<std::string> labels;
    for (auto& e : f.menu->entries) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"登出", "重启程序", "退出程序"}));
    for (auto& e : f.menu->entries) e.action();
    EXPECT_EQ(f.logouts + f.restarts + f.quits, 3);
    EXPECT_EQ(f.logouts, 1);

    const auto& page = *f.shell.settings_page;
    ASSERT_EQ(page.groups.size(), 2u);
    EXPECT_EQ(page.groups[0].heading, "启动");
    EXPECT_EQ(page.groups[1].heading, "自动任务");
    EXPECT_EQ(page.groups[1].rows.size(), 5u);
    EXPECT_FALSE(f.row(SwitchKey::auto_start)->on);  // no entry yet
    EXPECT_FALSE(f.row(SwitchKey::auto_sync)->on);
    EXPECT_TRUE(f.row(SwitchKey::auto_backup)->on);
    EXPECT_EQ(f.shell.help_page->questions.size(), 3u);
    EXPECT_EQ(f.shell.help_view.questions.at(0).button, "如何设置游戏路径？  ▾");

    // Without add-on updates the three add-on switches are left out; without a profile the
    // button reads "账号".
    MenuFixture g;
    g.make("", false);
    EXPECT_EQ(g.shell.settings_page->groups[1].rows.size(), 2u);
    EXPECT_EQ(g.menu->button_text, "账号  ▾");
}

TEST(MenuFrame, EachSwitchIsSavedUnderItsKeyAtOnce) {
    const SwitchKey keys[] = {SwitchKey::auto_sync, SwitchKey::auto_backup, SwitchKey::auto_corvane,
                              SwitchKey::auto_varnelx, SwitchKey::auto_ostravel};
    MenuFixture f;
    f.make();
    for (SwitchKey key : keys) {
        const std::string name(switch_setting(key));
        SCOPED_TRACE(name);
        f.shell.settings_page->on_switch(key, false);
        EXPECT_EQ(f.config().at(name), false);
        f.shell.settings_page->on_switch(key, true);
        EXPECT_EQ(f.config().at(name), true);
    }
    EXPECT_TRUE(f.dialogs.notices.empty());
}

TEST(MenuFrame, AFailedSaveFlipsTheSwitchBackAndSaysWhy) {
    MenuFixture f;
    f.make();
    // The settings file can no longer be written: a folder stands in its place.
    fs::remove(f.program_folder / "config.json");
    fs::create_directory(f.program_folder / "config.json");
    f.shell.settings_page->on_switch(SwitchKey::auto_backup, false);
    EXPECT_EQ(f.shell.settings_view.switches.at(SwitchKey::auto_backup), true);
    EXPECT_TRUE(
        f.settings->read([](const settings::Record& r) { return r["auto_backup"].get<bool>(); }));
    ASSERT_EQ(f.dialogs.notices.size(), 1u);
    EXPECT_TRUE(f.dialogs.notices[0].starts_with("设置保存失败：")) << f.dialogs.notices[0];
    EXPECT_EQ(f.dialogs.notice_colors[0], NoticeColor::red);

    // The auto-start switch: the entry is taken back as well.
    f.shell.settings_page->on_switch(SwitchKey::auto_start, true);
    EXPECT_FALSE(fs::exists(f.entry()));
    EXPECT_EQ(f.shell.settings_view.switches.at(SwitchKey::auto_start), false);
    EXPECT_EQ(f.dialogs.notices.size(), 2u);
}

TEST(MenuFrame, AutoStartWritesTheEntryWithMinimizedAndRemovesIt) {
    MenuFixture f;
    auto& menu = f.make();
    log::Capture log;
    f.shell.settings_page->on_switch(SwitchKey::auto_start, true);
    auto entry = platform::read_autostart_entry(f.entry());
    ASSERT_TRUE(entry);
    EXPECT_EQ(platform::path_text(entry->program), platform::path_text(f.program));
    EXPECT_EQ(entry->arguments, std::vector<std::string>{"--minimized"});
    EXPECT_EQ(platform::path_text(entry->working_folder), platform::path_text(f.program_folder));
    EXPECT_EQ(f.config().at("auto_start"), true);
    EXPECT_TRUE(menu.is_auto_start_enabled());
    EXPECT_TRUE(log.contains("已通过启动文件夹添加自启动：" + platform::path_text(f.entry())));

    f.shell.settings_page->on_switch(SwitchKey::auto_start, false);
    EXPECT_FALSE(fs::exists(f.entry()));
    EXPECT_EQ(f.config().at("auto_start"), false);
    EXPECT_TRUE(log.contains("已移除启动文件夹中的自启动项："));

    // Off again with the entry already gone: success, and no second removal line.
    log::Capture quiet;
    EXPECT_TRUE(menu.set_auto_start(false));
    EXPECT_FALSE(quiet.contains("已移除"));
}

TEST(MenuFrame, AnUnwritableStartupFolderFlipsTheSwitchBackAndKeepsTheSetting) {
    MenuFixture f;
    test::write_file(f.startup, "a file where the Startup folder should be");
    f.make();
    log::Capture log;
    f.shell.settings_page->on_switch(SwitchKey::auto_start, true);
    EXPECT_EQ(f.shell.settings_view.switches.at(SwitchKey::auto_start), false);
    EXPECT_FALSE(f.config().contains("auto_start") && f.config().at("auto_start") == true);
    EXPECT_TRUE(log.contains("操作失败："));
    ASSERT_EQ(f.dialogs.notices.size(), 1u);
    EXPECT_EQ(f.dialogs.notice_colors[0], NoticeColor::red);
}

TEST(MenuFrame, TheFormerProgramsEntryMovesOverOnlyForThisProgramsName) {
    struct Case {
        const char* name;
        std::string program_file;
        bool current_exists;
        bool moved;
    };
    const Case cases[] = {
        {"this program", platform::executable_file_name("VarnelUpdater"), false, true},
        {"this program, upper case", platform::executable_file_name("VARNELUPDATER"), false, true},
        {"new entry already there", platform::executable_file_name("VarnelUpdater"), true, true},
        {"another name", platform::executable_file_name("VarnelUpdater-copy"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f({{"first", false}, {"auto_start", false}});
        f.program = f.program_folder / c.program_file;
        test::write_file(f.program, "program");
        platform::AutostartEntry old{f.program_folder / platform::executable_file_name("VarnelVIP"),
                                     {"--minimized"},
                                     f.program_folder};
        std::error_code ec;
        platform::write_autostart_entry(f.legacy_entry(), old, ec);
        ASSERT_FALSE(ec);
        if (c.current_exists) {
            platform::write_autostart_entry(f.entry(),
                                            {f.program, {"--minimized"}, f.program_folder}, ec);
            ASSERT_FALSE(ec);
        }
        log::Capture log;
        f.make();
        EXPECT_EQ(fs::exists(f.legacy_entry()), !c.moved);
        EXPECT_EQ(fs::exists(f.entry()), c.moved || c.current_exists);
        EXPECT_EQ(f.config().at("auto_start"), c.moved);
        EXPECT_EQ(log.contains("已将旧版开机启动项迁移为 VarnelUpdater"), c.moved);
        if (c.moved) {
            EXPECT_EQ(platform::path_text(platform::read_autostart_entry(f.entry())->program),
                      platform::path_text(f.program));
            EXPECT_TRUE(f.row(SwitchKey::auto_start)->on);
        }
    }
}

TEST(MenuFrame, TheFirstRunMakesTheEntryThreeSecondsLater) {
    MenuFixture f({{"first", true}, {"auto_start", true}});
    f.make();
    // The setting follows what exists now; the switch was built before the entry.
    EXPECT_EQ(f.config().at("auto_start"), false);
    EXPECT_FALSE(f.row(SwitchKey::auto_start)->on);
    f.loop.advance(2999ms);
    EXPECT_FALSE(fs::exists(f.entry()));
    f.loop.advance(1ms);
    EXPECT_TRUE(fs::exists(f.entry()));
    EXPECT_EQ(f.config().at("auto_start"), false);  // as before the entry was made

    // Not on a later run.
    MenuFixture later;
    later.make();
    later.loop.advance(1h);
    EXPECT_FALSE(fs::exists(later.entry()));
}

TEST(MenuFrame, ToolAndHelpButtonsOpenTheRightPlaces) {
    MenuFixture f;
    f.make();
    const auto& tools = f.shell.settings_page->tools;
    ASSERT_EQ(tools.size(), 2u);
    tools[1].action();  // no log yet: nothing
    EXPECT_TRUE(f.opened.empty());
    fs::create_directories(f.program_folder / "logs");
    test::write_file(f.program_folder / "logs" / "app.log", "log");
    tools[0].action();
    tools[1].action();
    for (const auto& link : f.shell.help_page->links) link.action();
    const std::string folder = platform::path_text(f.program_folder);
    const std::string log = platform::path_text(f.program_folder / "logs" / "app.log");
    EXPECT_EQ(f.opened, (std::vector<std::string>{
                            "path " + folder, "path " + log, "url " + std::string(kWebUrl),
                            "url " + std::string(kManualUrl), "path " + log}));
}

TEST(MenuFrame, AFailedOpenIsLoggedAndShown) {
    MenuFixture f;
    f.make();
    f.frame.reset();
    MenuHooks hooks;
    hooks.open_path = [](const fs::path&, std::error_code& ec) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    };
    hooks.open_url = [](std::string_view, std::error_code& ec) {
        ec = std::make_error_code(std::errc::invalid_argument);
    };
    MenuOptions options;
    options.program = f.program;
    options.program_folder = f.program_folder;
    options.startup_folder = f.startup;
    MenuFrame frame(f.shell, f.dialogs, f.loop, hooks, *f.settings, options);
    frame.open_program_folder();
    frame.open_web();
    EXPECT_EQ(f.dialogs.notices.size(), 1u);
    ASSERT_EQ(f.dialogs.errors.size(), 1u);
    EXPECT_TRUE(f.dialogs.errors[0].second.starts_with("无法打开默认浏览器。原因："));
}

TEST(MenuFrame, QuestionsOpenOneAtATime) {
    MenuFixture f;
    auto& menu = f.make();
    auto& q = f.shell.help_view.questions;
    struct Step {
        std::size_t press;
        std::vector<bool> shown;
    };
    const Step steps[] = {{0, {true, false, false}},
                          {1, {false, true, false}},
                          {1, {false, false, false}},
                          {2, {false, false, true}}};
    for (const auto& s : steps) {
        menu.on_question(s.press);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(q.at(i).shown, s.shown[i]);
            EXPECT_TRUE(q.at(i).button.ends_with(s.shown[i] ? "  ▴" : "  ▾"));
        }
    }
}

TEST(MenuFrame, CopyingTheGroupNumberPutsTheDigitsOnTheClipboard) {
    EXPECT_EQ(support_group_number("QQ群：123456    进群口令：abc"), "123456");
    EXPECT_EQ(support_group_number("QQ群:  987 x"), "987");
    EXPECT_EQ(support_group_number("QQ群 123"), std::nullopt);
    EXPECT_EQ(support_group_number("QQ群：abc QQ群：42"), "42");
    EXPECT_EQ(support_group_number("群号 123"), std::nullopt);

    MenuFixture f;
    auto& menu = f.make();
    f.shell.help_page->on_copy();
    EXPECT_EQ(f.shell.help_view.support, menu.get_qq_info());
    EXPECT_EQ(f.shell.help_view.clipboard, std::string(kSupportGroup));
    EXPECT_EQ(f.dialogs.notices, std::vector<std::string>{"群号已复制"});
    f.shell.help_view.clipboard_works = false;
    f.shell.help_page->on_copy();
    EXPECT_EQ(f.dialogs.notices.back(), "复制失败，请重试。");
    EXPECT_EQ(f.dialogs.notice_colors.back(), NoticeColor::red);
}

}  // namespace
}  // namespace varnel::shell
