// The signed-in program's own pages and menus, driven on a private X server with a tray host
// like a player would: the settings switches save their keys in config.json, the auto-start
// switch writes and removes the desktop's autostart entry (and flips back when it cannot), the
// open buttons reach the desktop's opener with the right targets, the status line's notices,
// and the account menu's entries. The test build of the program tells the test where its
// widgets are (its widget probe); everything else is the shipped program against the stand-in.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "account/account_api.h"
#include "platform/autostart.h"
#include "platform/text.h"
#include "probe/program_probe.h"
#include "shell/menu_frame.h"
#include "support/program_session.h"
#include "support/recorded_opener.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::test::ChildProcess;
using varnel::test::kMainWindowTitle;
using varnel::test::ProgramSession;
using varnel::test::RecordedOpener;
using varnel::test::ShownWidget;
using varnel::test::ShownWindow;
using varnel::test::wait_until;

namespace {

// The first `n` code points of UTF-8 text.
std::string first_code_points(const std::string& text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size() && seen < n; ++seen) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

class ShellPages : public ::testing::Test {
  protected:
    // The program in `folder` with settings `config`, signed in, started with `env` on top.
    std::unique_ptr<ChildProcess> start(const fs::path& folder, nlohmann::json config,
                                        std::map<std::string, std::string> env = {}) {
        s.sign_in_before();
        exe = folder == s.app()
                  ? s.program()
                  : varnel::test::install_program_copy(folder, "VarnelUpdater", s.built_program());
        config_file = folder / "config.json";
        settled_ = false;
        varnel::test::write_file(config_file, config.dump());
        return s.start_copy(exe, {}, env);
    }
    // The main window as the probe shows it once `ready` holds for it.
    ShownWindow until(const std::function<bool(const ShownWindow&)>& ready,
                      std::chrono::milliseconds limit = 20s) {
        ShownWindow seen;
        EXPECT_TRUE(probe.window_when(ready, limit, seen, kMainWindowTitle))
            << "not seen; the program's log:\n"
            << varnel::test::program_log(exe.parent_path());
        return seen;
    }
    // The shell once its navigation stands and the signed-in program's start-up work on the
    // interface thread is over (its first automatic backup, 750 ms after the core started, has
    // run): a press during that work may reach the window after the pointer has moved on.
    ShownWindow shell() {
        if (!settled_)
            settled_ = wait_until(
                [&] {
                    return varnel::test::program_log(exe.parent_path()).find("开始备份") !=
                           std::string::npos;
                },
                20s);
        EXPECT_TRUE(settled_) << varnel::test::program_log(exe.parent_path());
        return until([](const ShownWindow& w) { return w.find("设置", "Button").has_value(); });
    }
    void click(const ShownWidget& w) { s.x.click_at(w.centre_x(), w.centre_y()); }
    // Clicks the navigation button `name` and waits for its page's heading.
    ShownWindow page(const std::string& name) {
        const auto nav = shell().find(name, "Button");
        if (!nav) {
            ADD_FAILURE() << "no navigation button " << name;
            return {};
        }
        click(*nav);
        return until([&](const ShownWindow& w) { return w.find(name, "Label").has_value(); });
    }
    // A widget that must be there.
    ShownWidget need(const std::optional<ShownWidget>& w, const std::string& what) {
        if (!w) ADD_FAILURE() << "not shown: " << what;
        return w.value_or(ShownWidget{});
    }
    // The settings file as the program last wrote it (it writes the file in place: a read in the
    // middle of a save is taken again).
    nlohmann::json config() {
        nlohmann::json parsed;
        wait_until(
            [&] {
                parsed =
                    nlohmann::json::parse(varnel::test::read_file(config_file), nullptr, false);
                return parsed.is_object();
            },
            2s);
        return parsed.is_object() ? parsed : nlohmann::json::object();
    }
    // The status line's text, or empty.
    static std::string status(const ShownWindow& w, const std::string& part) {
        for (const auto& widget : w.widgets)
            if (widget.kind == "Label" && widget.text.find(part) != std::string::npos)
                return widget.text;
        return {};
    }

    ProgramSession s{true, false, ProgramSession::Build::probed};
    varnel::test::ProgramProbe probe{s.probe_folder()};
    // The desktop's autostart folder of the program's user (under its roaming folder).
    fs::path autostart = s.user() / "roaming" / "autostart";
    fs::path exe, config_file;
    bool settled_ = false;
};

const nlohmann::json kSettled = {{"first", false}};

TEST_F(ShellPages, SwitchesFlipTheirKeysInConfigJson) {
    auto p = start(s.app(), kSettled);
    page("设置");
    struct Case {
        const char* label;
        const char* key;
    };
    const Case cases[] = {{"自动开启角色总览同步", "auto_sync"},
                          {"自动备份 VarnelX 和 Corvane 配置文件", "auto_backup"},
                          {"自动更新 Corvane 插件", "auto_corvane"},
                          {"自动更新 VarnelX 插件", "auto_varnelx"},
                          {"自动更新 Ostravel 插件", "auto_ostravel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (bool wanted : {false, true}) {  // keys that are missing count as on
            auto sw = need(shell().beside(c.label, "AppleSwitch"), c.label);
            ASSERT_EQ(sw.on, !wanted);
            click(sw);
            EXPECT_TRUE(wait_until([&] { return config().value(c.key, !wanted) == wanted; }, 5s))
                << config().dump();
            until([&](const ShownWindow& w) {
                auto now = w.beside(c.label, "AppleSwitch");
                return now && now->on == wanted;
            });
        }
    }
    s.screenshot("shell-settings", {shell().x, shell().y, shell().width, shell().height});
}

// Each navigation click leaves exactly one page frame over the page host, the clicked one (its
// content differs from the page before; the settings and help pages by their headings).
TEST_F(ShellPages, EachNavigationClickShowsExactlyOnePage) {
    auto p = start(s.app(), kSettled);
    // The texts inside the one frame that covers the page host; empty when not exactly one does.
    auto shown_page = [](const ShownWindow& w) {
        std::optional<ShownWidget> host;
        for (const auto& g : w.widgets)
            if (g.kind == "PageHost") host = g;
        std::vector<ShownWidget> frames;
        for (const auto& g : w.widgets)
            if (host && g.kind == "wxPanel" && g.x == host->x && g.y == host->y &&
                g.width == host->width && g.height == host->height)
                frames.push_back(g);
        std::string texts;
        if (frames.size() != 1) return texts;
        for (const auto& g : w.widgets)
            if (!g.text.empty() && g.x >= frames[0].x && g.y >= frames[0].y &&
                g.x + g.width <= frames[0].x + frames[0].width &&
                g.y + g.height <= frames[0].y + frames[0].height)
                texts += g.text + "|";
        return texts;
    };
    std::string before = shown_page(shell());
    ASSERT_FALSE(before.empty()) << "not exactly one page at the start";
    for (const char* name : {"设置", "帮助", "插件管理", "角色总览同步", "WTF备份", "设置"}) {
        SCOPED_TRACE(name);
        click(need(shell().find(name, "Button"), name));
        const auto w = until([&](const ShownWindow& w) {
            const std::string now = shown_page(w);
            return !now.empty() && now != before;
        });
        const std::string now = shown_page(w);
        EXPECT_FALSE(now.empty()) << "not exactly one page frame";
        if (std::string_view(name) == "设置" || std::string_view(name) == "帮助") {
            EXPECT_NE(now.find(std::string(name) + "|"), std::string::npos) << now;
        }
        before = now;
    }
}

// Auto-start: on writes the autostart entry that starts this program minimised from its
// folder, off removes it; where the autostart folder cannot be made the switch flips back, the
// status line says why and nothing is saved.
TEST_F(ShellPages, AutoStartWritesAndRemovesTheEntryOrFlipsBack) {
    struct Case {
        const char* name;
        bool folder_blocked;  // a file stands where the autostart folder would be
    };
    for (const Case c : {Case{"writable", false}, Case{"blocked", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder = s.dir / c.name;
        fs::remove_all(autostart);
        if (c.folder_blocked) varnel::test::write_file(autostart, "not a folder");
        // A missing key counts as on; the entry is what the switch shows.
        auto p = start(folder, {{"first", false}, {"auto_start", false}});
        page("设置");
        const fs::path entry = autostart / "VarnelUpdater.desktop";
        auto sw = need(shell().beside("开机后自动启动", "AppleSwitch"), "auto-start switch");
        ASSERT_EQ(sw.on, false);
        click(sw);
        if (c.folder_blocked) {
            const auto w = until(
                [](const ShownWindow& w) { return !status(w, "开机自启动设置失败").empty(); });
            EXPECT_EQ(status(w, "开机自启动设置失败"),
                      "开机自启动设置失败，请检查启动文件夹是否可写");
            EXPECT_EQ(need(w.beside("开机后自动启动", "AppleSwitch"), "switch").on, false);
            EXPECT_FALSE(config().value("auto_start", false)) << config().dump();
            EXPECT_EQ(varnel::test::read_file(autostart), "not a folder");
        } else {
            ASSERT_TRUE(wait_until([&] { return fs::exists(entry); }, 5s));
            const auto written = varnel::platform::read_autostart_entry(entry);
            ASSERT_TRUE(written.has_value());
            EXPECT_EQ(written->program, exe);
            EXPECT_EQ(written->arguments, std::vector<std::string>{"--minimized"});
            EXPECT_EQ(written->working_folder, folder);
            EXPECT_TRUE(wait_until([&] { return config().value("auto_start", false); }, 5s));
            click(need(until([](const ShownWindow& w) {
                           auto now = w.beside("开机后自动启动", "AppleSwitch");
                           return now && now->on == true;
                       }).beside("开机后自动启动", "AppleSwitch"),
                       "switch"));
            EXPECT_TRUE(wait_until([&] { return !fs::exists(entry); }, 5s));
            EXPECT_TRUE(wait_until([&] { return !config().value("auto_start", true); }, 5s));
        }
        p->terminate();
    }
}

// The first run writes the autostart entry by itself, a few seconds after the window is built;
// the switch, built before, shows it off until the next start.
TEST_F(ShellPages, FirstRunWritesTheAutostartEntry) {
    auto p = start(s.app(), {{"first", true}});
    const fs::path entry = autostart / "VarnelUpdater.desktop";
    const auto settings = page("设置");
    EXPECT_FALSE(fs::exists(entry)) << "written before the window was built";
    EXPECT_EQ(need(settings.beside("开机后自动启动", "AppleSwitch"), "switch").on, false);
    ASSERT_TRUE(wait_until([&] { return fs::exists(entry); }, 10s)) << s.log();
    const auto written = varnel::platform::read_autostart_entry(entry);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->arguments, std::vector<std::string>{"--minimized"});
    EXPECT_EQ(config().value("first", true), false);
}

// The settings page's and the help page's buttons hand their target to the desktop's opener as
// one argument, for a program folder with a blank and Chinese characters.
TEST_F(ShellPages, OpenButtonsReachTheOpenerWithTheirTargets) {
    RecordedOpener opener;
    const fs::path folder = s.dir.path() / varnel::platform::path_from_utf8("魔兽 工具");
    auto p = start(folder, kSettled, opener.env());
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder / "logs" / "app.log"); }, 10s));
    const std::string log = varnel::platform::path_text(folder / "logs" / "app.log");
    struct Case {
        const char* page;
        const char* button;
        std::string target;
    };
    const Case cases[] = {
        {"设置", "打开目录", varnel::platform::path_text(folder)},
        {"设置", "打开日志", log},
        {"帮助", "打开官网", std::string(varnel::shell::kWebUrl)},
        {"帮助", "完整使用说明", std::string(varnel::shell::kManualUrl)},
        {"帮助", "打开日志", log},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.button);
        click(need(page(c.page).find(c.button, "Button"), c.button));
        EXPECT_EQ(opener.take(), RecordedOpener::opened(c.target));
    }
    const auto help = page("帮助");
    s.screenshot("shell-help", {help.x, help.y, help.width, help.height});
}

// Notices in the status line: a red one (a folder that cannot be opened, its text longer than
// the line) shows its first 48 characters and "…" and is still there after 10 s; a green one
// (the support group copied) is gone after 4 s.
TEST_F(ShellPages, NoticesAreCutAndRedStaysWhileGreenGoes) {
    const fs::path folder =
        s.dir.path() / varnel::platform::path_from_utf8(
                           "一个名字很长的魔兽世界插件更新工具安装文件夹 Varnel Updater");
    const fs::path no_opener = s.dir / "empty-path";
    fs::create_directories(no_opener);
    auto p = start(folder, kSettled, {{"PATH", no_opener.string()}});
    const std::string full = "无法打开：" + varnel::platform::path_text(folder);
    ASSERT_GT(full.size(), 60u);
    const std::string cut = first_code_points(full, 48) + "…";

    click(need(page("设置").find("打开目录", "Button"), "打开目录"));
    auto w = until([&](const ShownWindow& w) { return !status(w, "无法打开：").empty(); }, 5s);
    EXPECT_EQ(status(w, "无法打开："), cut);
    std::this_thread::sleep_for(10s);
    w = until([](auto&) { return true; });
    EXPECT_EQ(status(w, "无法打开："), cut) << "the red notice went";
    s.screenshot("shell-notice-red", {w.x, w.y, w.width, w.height});

    click(need(page("帮助").find("复制群号", "Button"), "复制群号"));
    w = until([](const ShownWindow& w) { return !status(w, "群号已复制").empty(); }, 5s);
    EXPECT_EQ(status(w, "群号已复制"), "✓ 群号已复制");
    EXPECT_TRUE(
        probe.window_when([](const ShownWindow& now) { return status(now, "群号已复制").empty(); },
                          4s + 1500ms, w, kMainWindowTitle))
        << "the green notice stayed";
}

// The account menu's entries: "登出" forgets the token and starts the program again at the
// sign-in, also with the service stopped (the revoke fails, the local half goes on); "重启程序"
// starts it again signed in; "退出程序" ends it.
struct MenuCase {
    const char* name;
    const char* entry;
    bool service_up;
};

class AccountMenu : public ShellPages, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(AccountMenu, EntriesDoWhatTheySay) {
    const MenuCase c = GetParam();
    const std::string entry = c.entry;
    auto p = start(s.app(), kSettled);
    // The stored (encrypted) token, read without the token store (which drops an entry it
    // fails to read, and the program may be writing the file).
    auto stored_token = [&]() -> std::string {
        std::string token;
        wait_until(
            [&] {
                const auto j = nlohmann::json::parse(
                    varnel::test::read_file(s.user() / "roaming" / "VarnelVIP" / "token.json"),
                    nullptr, false);
                if (!j.is_object()) return false;
                token = j.value("token", "");
                return true;
            },
            2s);
        return token;
    };
    ASSERT_FALSE(stored_token().empty());
    std::optional<ShownWidget> account;
    for (const auto& w : shell().widgets)
        if (w.kind == "Button" && w.text.ends_with("  ▾")) account = w;
    click(need(account, "account button"));
    const auto item = until([&](const ShownWindow& w) {
                          return w.find(entry, "Button").has_value();
                      }).find(entry, "Button");
    if (!c.service_up) s.stop_service();
    click(need(item, entry));
    EXPECT_EQ(p->wait(15s), 0) << s.log();
    if (entry == "退出程序") {
        std::this_thread::sleep_for(1s);
        EXPECT_FALSE(s.restarted_instance(p->pid(), 0ms).has_value()) << "quit started another";
        EXPECT_FALSE(stored_token().empty());
        return;
    }
    const auto again = s.restarted_instance(p->pid());
    ASSERT_TRUE(again.has_value()) << s.log();
    if (entry == "重启程序") {
        EXPECT_FALSE(stored_token().empty());
        until([](const ShownWindow& w) { return w.find("设置", "Button").has_value(); });
        return;
    }
    EXPECT_EQ(stored_token(), "") << "the token is still stored";
    if (c.service_up) {
        // The revoke reached the service; the new instance asks for a login code.
        bool revoked = false;
        for (const auto& r : s.service().requests())
            revoked = revoked || r.value("path", "") == varnel::account::kLogoutPath;
        EXPECT_TRUE(revoked);
        EXPECT_TRUE(
            wait_until([&] { return !s.service().control("state")["logins"].empty(); }, 20s));
        until([](const ShownWindow& w) {
            return w.find("扫码登录", "Label") &&
                   w.find("二维码无法显示？使用浏览器登录", "Button");
        });
    } else {
        // The new instance is at the sign-in: it says it cannot reach the service.
        EXPECT_TRUE(
            wait_until([&] { return s.x.window_named(*again, "网络错误").has_value(); }, 20s))
            << s.log();
    }
    // Meanwhile the window has no shell: no navigation, no account button.
    const auto w = until([](const ShownWindow& w) { return w.find("—", "Button").has_value(); });
    EXPECT_FALSE(w.find("设置", "Button")) << "the shell came back";
    for (const auto& widget : w.widgets)
        EXPECT_FALSE(widget.kind == "Button" && widget.text.ends_with("  ▾"))
            << "account button " << widget.text;
}

INSTANTIATE_TEST_SUITE_P(, AccountMenu,
                         ::testing::Values(MenuCase{"Logout", "登出", true},
                                           MenuCase{"LogoutServiceStopped", "登出", false},
                                           MenuCase{"Restart", "重启程序", true},
                                           MenuCase{"Quit", "退出程序", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
