// The version controller with a recording footer against the stand-in service: the button
// table with its footer texts, the program check on a worker, the restart, the add-on pass
// with its notices, and the warning about a program inside a game's add-on folder.
#include <gtest/gtest.h>

#include <thread>

#include "addons/game_fixture.h"
#include "app/log.h"
#include "selfupdate/version_frame.h"
#include "support/recording_dialogs.h"
#include "support/stand_in.h"
#include "support/test_loop.h"

namespace {

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct RecordingFooter : selfupdate::VersionView {
    void show_check_button(const std::string& text, bool enabled) override {
        button = {text, enabled};
        buttons.push_back(text);
    }
    void show_update_available(bool shown) override { update_available = shown; }
    void show_location_warning(const std::string& text) override { warning = text; }
    std::pair<std::string, bool> button;
    std::vector<std::string> buttons;
    bool update_available = false;
    std::string warning;
};

std::string toc_line(const fs::path& addons, const std::string& addon) {
    const fs::path toc = addons / addon / (addon + ".toc");
    if (!fs::exists(toc)) return "";
    const std::string text = read_file(toc);
    const auto at = text.find("## Version: ");
    if (at == std::string::npos) return "?";
    return text.substr(at + 12, text.find_first_of("\r\n", at) - at - 12);
}

struct Harness {
    Harness(const addons::PathTable& table, service::ServiceConfig service, std::string token)
        : settings(dir / "config.json"), table_(table) {
        options.version = "2.7.0";
        options.program_folder = dir.path() / "VarnelUpdater";
        options.download_dir = dir / "download";
        options.service = std::move(service);
        options.token = [token] { return token; };
        options.restart_delay = 50ms;
        hooks.restart_app = [this] {
            events.push_back("restart");
            return restart_works;
        };
        hooks.update_all_addon_ver = [this] { events.push_back("cells"); };
        hooks.show_addon_installing = [this](std::string_view a) {
            events.push_back("installing " + std::string(a));
        };
        hooks.set_base_status = [this](std::string_view t) { base.emplace_back(t); };
        hooks.clear_notice = [this] { events.push_back("clear_notice"); };
        hooks.sync_access_state = [this] { events.push_back("sync_access_state"); };
    }
    selfupdate::VersionFrame& make() {
        frame = std::make_unique<selfupdate::VersionFrame>(footer, dialogs, loop, hooks, settings,
                                                           table_, flags, options);
        return *frame;
    }
    // Runs one flow to its end.
    void run(std::function<void(selfupdate::VersionFrame::Done)> start) {
        bool done = false;
        start([&done] { done = true; });
        ASSERT_TRUE(loop.run_until([&] { return done; }, 60s));
    }
    TempDir dir;
    settings::SettingsStore settings;
    const addons::PathTable& table_;
    TestLoop loop;
    RecordingFooter footer;
    RecordingDialogs dialogs;
    selfupdate::VersionHooks hooks;
    selfupdate::VersionOptions options;
    addons::UpdateFlags flags;
    std::unique_ptr<selfupdate::VersionFrame> frame;
    std::vector<std::string> events, base;
    bool restart_works = true;  // false: the new instance cannot be started
};

TEST(VersionFrame, ANewerProgramTurnsTheButtonIntoUpdateNowWithoutRestartingTheSilentCheck) {
    StandInService service(nlohmann::json{{"program", {{"version", "2.8.0"}}}});
    GameFixture game({"retail"});
    Harness h(game.table, service.config(), service.issue_token());
    auto& frame = h.make();
    EXPECT_EQ(h.footer.button, (std::pair<std::string, bool>{"检查更新", true}));
    EXPECT_EQ(h.events, std::vector<std::string>{"sync_access_state"});
    EXPECT_TRUE(h.footer.warning.empty());
    h.events.clear();
    bool done = false;
    const auto caller = std::this_thread::get_id();
    frame.check_update(false, false, [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        done = true;
    });
    // The check is on its worker: the caller sees the checking state at once.
    EXPECT_EQ(h.footer.button, (std::pair<std::string, bool>{"正在检查", false}));
    EXPECT_EQ(h.base.back(), "正在检查更新…");
    EXPECT_EQ(h.events, std::vector<std::string>{"clear_notice"});
    EXPECT_TRUE(h.flags.is_updating);
    ASSERT_TRUE(h.loop.run_until([&] { return done; }, 60s));
    EXPECT_EQ(h.footer.button, (std::pair<std::string, bool>{"立即更新", true}));
    EXPECT_TRUE(h.footer.update_available);
    EXPECT_EQ(h.base.back(), "");
    EXPECT_TRUE(h.flags.has_update);
    EXPECT_FALSE(h.flags.is_updating);
    EXPECT_EQ(std::count(h.events.begin(), h.events.end(), "restart"), 0);

    // Once found: the silent check does nothing, the button restarts; no pass runs any more.
    service.clear_requests();
    h.run([&](auto d) { frame.check_update(false, false, d); });
    h.run([&](auto d) { frame.update_all_addon(true, d); });
    EXPECT_EQ(std::count(h.events.begin(), h.events.end(), "restart"), 0);
    h.run([&](auto d) { frame.check_update(true, true, d); });
    EXPECT_EQ(std::count(h.events.begin(), h.events.end(), "restart"), 1);
    EXPECT_TRUE(service.requests().empty());
}

// The restart follows the delay with the flags still set. When the new instance cannot be
// started, the program goes on: the newer version waits on "立即更新", which tries again.
TEST(VersionFrame, TheButtonWithANewerProgramRestartsAfterTheDelay) {
    StandInService service(nlohmann::json{{"program", {{"version", "2.10.0"}}}});
    GameFixture game({"retail"});
    for (bool restart_works : {true, false}) {
        SCOPED_TRACE(restart_works ? "restart works" : "restart fails");
        Harness h(game.table, service.config(), service.issue_token());
        h.restart_works = restart_works;
        auto& frame = h.make();
        h.run([&](auto d) { frame.check_update(true, true, d); });
        EXPECT_EQ(h.events.back(), "restart");
        EXPECT_EQ(h.flags.is_updating, restart_works);
        EXPECT_EQ(frame.is_updating(), restart_works);
        EXPECT_EQ(h.flags.has_update, !restart_works);
        EXPECT_EQ(h.footer.update_available, !restart_works);
        EXPECT_EQ(h.footer.button, restart_works
                                       ? (std::pair<std::string, bool>{"正在检查", false})
                                       : (std::pair<std::string, bool>{"立即更新", true}));
        if (restart_works) continue;
        // Not busy any more: the button tries the restart again, with no new check and no
        // "already running" refusal.
        service.clear_requests();
        h.run([&](auto d) { frame.check_update(true, true, d); });
        EXPECT_EQ(std::count(h.events.begin(), h.events.end(), "restart"), 2);
        EXPECT_TRUE(service.requests().empty());
        EXPECT_TRUE(h.dialogs.notices.empty());
    }
}

TEST(VersionFrame, ACurrentProgramGoesOnToTheAddonPassWhichUpdatesEveryConfiguredFlavour) {
    StandInService service(nlohmann::json{{"program", {{"version", "2.7.0"}}},
                                          {"addons",
                                           {{{"name", "Corvane"}, {"version", "1.4.0"}},
                                            {{"name", "VarnelX"}, {"version", "1.1.0"}},
                                            {{"name", "Ostravel"}, {"version", "1.0.0"}}}}});
    GameFixture game({"retail", "titan", "era"});
    for (const auto& f : {"retail", "titan", "era"}) game.install(f, "Corvane", "1.0.0");
    Harness h(game.table, service.config(), service.issue_token());
    h.settings.update([](settings::Record& r) {
        r["auto_varnelx"] = false;
        r["auto_ostravel"] = false;
    });
    auto& frame = h.make();
    h.run([&](auto d) { frame.check_update(true, true, d); });
    for (const auto& f : {"retail", "titan", "era"}) {
        EXPECT_EQ(toc_line(game.addons(f), "Corvane"), "1.4.0") << f;
        EXPECT_EQ(toc_line(game.addons(f), "VarnelX"), "") << f;  // switched off
    }
    EXPECT_NE(std::find(h.base.begin(), h.base.end(), "正在下载并安装插件…"), h.base.end());
    EXPECT_NE(std::find(h.events.begin(), h.events.end(), "installing Corvane"), h.events.end());
    EXPECT_EQ(std::count(h.events.begin(), h.events.end(), "restart"), 0);
    EXPECT_EQ(h.events.back(), "cells");
    EXPECT_EQ(h.dialogs.notices, std::vector<std::string>{"插件安装完成"});
    EXPECT_EQ(h.dialogs.notice_colors, std::vector<NoticeColor>{NoticeColor::green});
    EXPECT_EQ(h.footer.button, (std::pair<std::string, bool>{"检查更新", true}));
    EXPECT_FALSE(h.flags.is_updating);
}

TEST(VersionFrame, AFailedProgramCheckAlsoGoesOnToThePass) {
    StandInService service;
    GameFixture game({"retail"});
    Harness h(game.table, service.config(), service.issue_token());
    auto& frame = h.make();
    service.inject_fault({{"path", "/addons/cms/api.archives/index"}, {"malformed_json", true}});
    h.run([&](auto d) { frame.check_update(true, true, d); });
    EXPECT_EQ(toc_line(game.addons("retail"), "Corvane"), "1.2.0");
    EXPECT_EQ(h.dialogs.notices, std::vector<std::string>{"插件安装完成"});
    EXPECT_FALSE(h.flags.has_update);
}

TEST(VersionFrame, RefusalsWithAndWithoutNotices) {
    StandInService service;
    GameFixture game({"retail"});
    addons::PathTable empty;
    struct Case {
        std::string name;
        bool busy, no_path, notices;
        std::vector<std::string> expected;
    } cases[] = {
        {"busy, button", true, false, true, {"已有一个插件正在下载或安装"}},
        {"busy, poll", true, false, false, {}},
        {"no path, button", false, true, true, {"未设置游戏路径。插件管理 -> 操作 -> 选择目录"}},
        {"no path, poll", false, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.no_path ? empty : game.table, service.config(), service.issue_token());
        auto& frame = h.make();
        h.flags.is_updating = c.busy;
        log::Capture capture;
        h.run([&](auto d) { frame.check_update(c.notices, c.notices, d); });
        EXPECT_EQ(h.dialogs.notices, c.expected);
        for (auto color : h.dialogs.notice_colors) EXPECT_EQ(color, NoticeColor::red);
        EXPECT_EQ(h.flags.is_updating, c.busy);
        EXPECT_EQ(h.footer.button, (std::pair<std::string, bool>{"检查更新", true}));
        EXPECT_EQ(capture.contains("INFO - 未设置游戏路径"), c.no_path);
    }
}

TEST(VersionFrame, ABrokenPackageGivesTheDialogAndARedSummaryAndLeavesTheGameAlone) {
    StandInService service(
        nlohmann::json{{"program", {{"version", "2.7.0"}}},
                       {"addons",
                        {{{"name", "Corvane"},
                          {"version", "1.3.0"},
                          {"files", {{"Corvane/../../evil.toc", "## Version: 1.3.0\n"}}}}}}});
    GameFixture game({"retail", "classic"});
    game.install("retail", "Corvane", "1.0.0");
    const auto before = tree(game.root());
    for (bool notices : {true, false}) {
        SCOPED_TRACE(notices);
        Harness h(game.table, service.config(), service.issue_token());
        auto& frame = h.make();
        h.run([&](auto d) { frame.update_all_addon(notices, d); });
        EXPECT_EQ(tree(game.root()), before);
        if (notices) {
            ASSERT_EQ(h.dialogs.errors.size(), 1u);
            EXPECT_EQ(h.dialogs.errors[0].first, "插件安装失败");
            EXPECT_EQ(h.dialogs.notice_colors, std::vector<NoticeColor>{NoticeColor::red});
        } else {
            EXPECT_TRUE(h.dialogs.shown.empty());
        }
    }
}

// The summary is red whenever the pass failed: an install that failed, and equally a check
// that could not be made at all; only a pass that went through is green.
TEST(VersionFrame, TheSummaryIsRedWheneverThePassFailed) {
    const char* list = "/addons/cms/api.archives2/index";
    struct Case {
        const char* name;
        nlohmann::json fault;  // null: none
        const char* summary;
        NoticeColor color;
    } cases[] = {
        {"list refused",
         {{"path", list}, {"status", 503}},
         "插件更新检查失败，请稍后重试",
         NoticeColor::red},
        {"list not JSON",
         {{"path", list}, {"malformed_json", true}},
         "插件更新检查失败，请稍后重试",
         NoticeColor::red},
        {"nothing to do", nullptr, "插件已是最新版本", NoticeColor::green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInService service;  // Corvane 1.2.0
        GameFixture game({"retail"});
        game.install("retail", "Corvane", "1.2.0");
        Harness h(game.table, service.config(), service.issue_token());
        h.settings.update([](settings::Record& r) {
            r["auto_varnelx"] = false;
            r["auto_ostravel"] = false;
        });
        if (!c.fault.is_null()) service.inject_fault(c.fault);
        auto& frame = h.make();
        h.run([&](auto d) { frame.update_all_addon(true, d); });
        EXPECT_EQ(h.dialogs.notices, std::vector<std::string>{c.summary});
        EXPECT_EQ(h.dialogs.notice_colors, std::vector<NoticeColor>{c.color});
        EXPECT_TRUE(h.dialogs.errors.empty());  // no install failed
        EXPECT_EQ(h.footer.button, (std::pair<std::string, bool>{"检查更新", true}));
    }
}

// The pass reads the add-on switches' settings by the rule the settings page's switches use:
// a hand-edited 0, "" or null is off there and here; anything else that is set, and a missing
// key, is on.
TEST(VersionFrame, TheAddonSwitchSettingsCountAsTheSwitchesShowThem) {
    StandInService service;  // Corvane 1.2.0
    struct Case {
        nlohmann::json value;  // null with `absent`: no key at all
        bool absent, installs;
    } cases[] = {
        {false, false, false},
        {0, false, false},
        {"", false, false},
        {nullptr, false, false},
        {nlohmann::json::array(), false, false},
        {true, false, true},
        {1, false, true},
        {"0", false, true},
        {nullptr, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.absent ? std::string("absent") : c.value.dump());
        GameFixture game({"retail"});
        game.install("retail", "Corvane", "1.0.0");
        Harness h(game.table, service.config(), service.issue_token());
        h.settings.update([&](settings::Record& r) {
            r["auto_varnelx"] = false;
            r["auto_ostravel"] = false;
            if (c.absent) {
                r.erase("auto_corvane");
            } else {
                r["auto_corvane"] = c.value;
            }
        });
        auto& frame = h.make();
        h.run([&](auto d) { frame.update_all_addon(false, d); });
        EXPECT_EQ(toc_line(game.addons("retail"), "Corvane"), c.installs ? "1.2.0" : "1.0.0");
    }
}

TEST(VersionFrame, TheProgramInsideAnAddonFolderIsWarnedAbout) {
    struct Case {
        std::string folder;
        bool fold_case, warned;
    } cases[] = {
        {"/games/World of Warcraft/_retail_/Interface/AddOns/VarnelUpdater", false, true},
        {"/games/Interface/AddOns", false, true},
        {"/games/Interface/addons/VarnelUpdater", false, false},
        {"/games/Interface/addons/VarnelUpdater", true, true},
        {"/games/Interface/ADDONS/VarnelUpdater", true, true},
        {"/games/MyAddOns/VarnelUpdater", true, false},
        {"/games/AddOns.old/VarnelUpdater", true, false},
        {"/home/player/Desktop/VarnelUpdater", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selfupdate::inside_addon_folder(c.folder, c.fold_case), c.warned)
            << c.folder << " " << c.fold_case;

    GameFixture game({"retail"});
    Harness h(game.table, {}, "");
    h.options.program_folder = game.addons("retail") / "VarnelUpdater";
    h.make();
    EXPECT_EQ(h.footer.warning, selfupdate::kLocationWarning);
}

}  // namespace
