// The add-on controller with a recording page: the version cells read from real game folders,
// the refresh lock, and the reinstall with its program check against the stand-in service.
//
// The program check history is shared by the whole process, so the tests that need "no
// recent successful check" come first (CTest runs every test in a process of its own).
#include <gtest/gtest.h>

#include "addons/addon_manager_frame.h"
#include "app/log.h"
#include "game_fixture.h"
#include "sample_install/sample_install.h"
#include "selfupdate/update_manager.h"
#include "support/recording_dialogs.h"
#include "support/stand_in.h"
#include "support/test_loop.h"

namespace {

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using addons::CellTone;

struct RecordingAddonView : addons::AddonView {
    struct Cell {
        std::string text;
        CellTone tone = CellTone::muted;
    };
    void show_version_cell(std::string_view addon, std::string_view wowType,
                           const std::string& text, CellTone tone) override {
        cells[std::string(addon) + "/" + std::string(wowType)] = {text, tone};
    }
    void show_reinstall_button(std::string_view addon, const std::string& text,
                               bool enabled) override {
        buttons[std::string(addon)] = {text, enabled};
        button_history[std::string(addon)].push_back(text);
    }
    Cell cell(const std::string& addon, const std::string& wowType) {
        return cells[addon + "/" + wowType];
    }
    std::map<std::string, Cell> cells;
    std::map<std::string, std::pair<std::string, bool>> buttons;
    std::map<std::string, std::vector<std::string>> button_history;
};

struct Harness {
    explicit Harness(const addons::PathTable& table, service::ServiceConfig service = {},
                     std::string token = "") {
        options.version = "2.7.0";
        options.download_dir = dir / "download";
        options.service = std::move(service);
        options.token = [token] { return token; };
        hooks.restart_app = [this] { ++restarts; };
        hooks.update_check_button = [this] { ++button_updates; };
        hooks.show_path_panel = [this] { ++panels; };
        table_ = &table;
    }
    addons::AddonManagerFrame& make() {
        frame = std::make_unique<addons::AddonManagerFrame>(view, dialogs, loop, hooks, *table_,
                                                            flags, options);
        return *frame;
    }
    bool wait_idle(std::chrono::milliseconds timeout = 30s) {
        return loop.run_until([this] { return !flags.is_updating; }, timeout);
    }
    TempDir dir;
    TestLoop loop;
    RecordingAddonView view;
    RecordingDialogs dialogs;
    addons::AddonHooks hooks;
    addons::AddonOptions options;
    addons::UpdateFlags flags;
    const addons::PathTable* table_ = nullptr;
    std::unique_ptr<addons::AddonManagerFrame> frame;
    int restarts = 0, button_updates = 0, panels = 0;
};

// The version line of an installed add-on's .toc as the test reads it, "" when there is none.
std::string toc_line(const fs::path& addons, const std::string& addon) {
    const fs::path toc = addons / addon / (addon + ".toc");
    if (!fs::exists(toc)) return "";
    const std::string text = read_file(toc);
    const auto at = text.find("## Version: ");
    if (at == std::string::npos) return "?";
    return text.substr(at + 12, text.find_first_of("\r\n", at) - at - 12);
}

void configure(addons::PathTable& table, const sample::SampleInstall& game) {
    for (const auto& flavour : game.flavours)
        table.set(flavour, addons::check_path_is_wow(game.flavour_dir(flavour), flavour));
}

TEST(AddonReinstall, AFailedProgramCheckSaysSoAndInstallsNothing) {
    if (selfupdate::UpdateManager::has_recent_successful_check())
        GTEST_SKIP()
            << "needs a process without a successful program check (CTest runs each test alone)";
    StandInService service;
    GameFixture game({"retail"});
    game.install("retail", "Corvane", "1.0.0");
    Harness h(game.table, service.config(), service.issue_token());
    auto& frame = h.make();
    service.inject_fault({{"path", "/addons/cms/api.archives/index"}, {"status", 500}});
    frame.reinstall_addon("Corvane");
    EXPECT_EQ(h.view.buttons["Corvane"], (std::pair<std::string, bool>{"正在检查", false}));
    EXPECT_TRUE(h.flags.is_updating);
    ASSERT_TRUE(h.wait_idle());
    ASSERT_EQ(h.dialogs.errors.size(), 1u);
    EXPECT_EQ(
        h.dialogs.errors[0],
        (RecordingDialogs::Texts{"检查更新失败", "无法确认软件是否为最新版本，请稍后重试。"}));
    EXPECT_EQ(h.view.buttons["Corvane"], (std::pair<std::string, bool>{"重新安装", true}));
    EXPECT_EQ(toc_line(game.addons("retail"), "Corvane"), "1.0.0");
    EXPECT_FALSE(selfupdate::UpdateManager::has_recent_successful_check());
}

TEST(AddonReinstall, AProgramCheckFirstThenTheInstallEvenAtTheSameVersion) {
    if (selfupdate::UpdateManager::has_recent_successful_check())
        GTEST_SKIP()
            << "needs a process without a successful program check (CTest runs each test alone)";
    StandInService service;  // Corvane 1.2.0, program 2.7.0 (current)
    GameFixture game({"retail", "titan"});
    game.install("retail", "Corvane", "1.2.0");
    Harness h(game.table, service.config(), service.issue_token());
    auto& frame = h.make();
    log::Capture capture;
    frame.reinstall_addon("Corvane");
    EXPECT_EQ(h.view.buttons["Corvane"].first, "正在检查");
    ASSERT_TRUE(h.loop.run_until([&] { return !h.dialogs.notices.empty(); }, 30s));
    EXPECT_FALSE(h.flags.is_updating);
    EXPECT_EQ(
        h.view.button_history["Corvane"],
        (std::vector<std::string>{"重新安装", "正在检查", "重新安装", "正在安装", "重新安装"}));
    EXPECT_EQ(h.dialogs.notices, std::vector<std::string>{"插件安装完成"});
    EXPECT_EQ(h.dialogs.notice_colors, std::vector<NoticeColor>{NoticeColor::green});
    EXPECT_EQ(toc_line(game.addons("retail"), "Corvane"), "1.2.0");
    EXPECT_EQ(toc_line(game.addons("titan"), "Corvane"), "1.2.0");
    EXPECT_EQ(h.view.cell("Corvane", "titan").text, "●  1.2.0");
    EXPECT_EQ(h.view.cell("Corvane", "titan").tone, CellTone::success);
    // Forced: the package was fetched although retail already had 1.2.0.
    int downloads = 0;
    for (const auto& r : service.requests())
        if (r["path"].get<std::string>().rfind("/files/", 0) == 0) ++downloads;
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(selfupdate::UpdateManager::has_recent_successful_check());
}

TEST(AddonReinstall, ANewerProgramFoundByTheCheckOffersTheProgramUpdate) {
    if (selfupdate::UpdateManager::has_recent_successful_check())
        GTEST_SKIP()
            << "needs a process without a successful program check (CTest runs each test alone)";
    StandInService service(nlohmann::json{{"program", {{"version", "2.8.0"}}}});
    GameFixture game({"retail"});
    Harness h(game.table, service.config(), service.issue_token());
    auto& frame = h.make();
    h.dialogs.answers = {false, true};
    frame.reinstall_addon("Corvane");
    ASSERT_TRUE(h.loop.run_until([&] { return !h.dialogs.questions.empty(); }, 30s));
    EXPECT_TRUE(h.flags.has_update);
    EXPECT_EQ(h.button_updates, 1);
    EXPECT_EQ(h.dialogs.questions[0],
              (RecordingDialogs::Texts{
                  "提示", "软件有新版本，需要更新后才能更新插件。是否现在更新软件？"}));
    EXPECT_EQ(h.restarts, 0);
    frame.reinstall_addon("Corvane");  // answered yes
    EXPECT_EQ(h.restarts, 1);
    EXPECT_FALSE(h.flags.is_updating);
    EXPECT_EQ(toc_line(game.addons("retail"), "Corvane"), "");
}

TEST(AddonReinstall, RefusalsAndTheirTexts) {
    StandInService service;
    GameFixture game({"retail"});
    addons::PathTable empty;
    struct Case {
        std::string name, addon;
        bool busy, no_path;
        std::string notice;
    } cases[] = {
        {"outside the allowlist", "Ostravel", false, false, "Ostravel插件更新功能已关闭"},
        {"busy", "Corvane", true, false, "已有一个插件正在下载或安装"},
        {"no game path", "Corvane", false, true, "未设置游戏路径"},
    };
    // A recent successful check, so that the refusals after it are reached.
    selfupdate::UpdateContext context;
    context.service = service.config();
    selfupdate::UpdateManager("2.7.0", context, nullptr, true).check_for_updates();
    ASSERT_TRUE(selfupdate::UpdateManager::has_recent_successful_check());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.no_path ? empty : game.table, service.config(), service.issue_token());
        h.options.allowed = {"Corvane", "VarnelX"};
        auto& frame = h.make();
        EXPECT_EQ(h.view.buttons["Ostravel"],
                  (std::pair<std::string, bool>{"重新安装（未开放）", false}));
        h.flags.is_updating = c.busy;
        log::Capture capture;
        frame.reinstall_addon(c.addon);
        EXPECT_EQ(h.dialogs.notices, std::vector<std::string>{c.notice});
        EXPECT_EQ(h.dialogs.notice_colors, std::vector<NoticeColor>{NoticeColor::red});
        EXPECT_EQ(h.flags.is_updating, c.busy);
        EXPECT_EQ(h.view.buttons[c.addon].first,
                  c.addon == "Ostravel" ? "重新安装（未开放）" : "重新安装");
        if (c.addon == "Ostravel") {
            EXPECT_TRUE(capture.contains("已拒绝重新安装非白名单插件: Ostravel"));
        }
    }
}

TEST(AddonReinstall, ABrokenPackageGivesTheFailureDialogAndLeavesTheFoldersAlone) {
    StandInService service(nlohmann::json{
        {"program", {{"version", "2.7.0"}}},
        {"addons",
         {{{"name", "Corvane"}, {"version", "1.3.0"}, {"files", {{"Other/Other.toc", "x"}}}}}}});
    GameFixture game({"retail", "classic"});
    game.install("retail", "Corvane", "1.0.0");
    game.install("classic", "Corvane", "1.0.0");
    const auto before = tree(game.root());
    Harness h(game.table, service.config(), service.issue_token());
    auto& frame = h.make();
    frame.reinstall_addon("Corvane");
    ASSERT_TRUE(h.loop.run_until([&] { return !h.dialogs.notices.empty(); }, 30s));
    ASSERT_EQ(h.dialogs.errors.size(), 1u);
    EXPECT_EQ(h.dialogs.errors[0].first, "插件安装失败");
    EXPECT_NE(h.dialogs.errors[0].second.find("Corvane插件安装失败，原因："), std::string::npos);
    EXPECT_EQ(h.dialogs.notice_colors, std::vector<NoticeColor>{NoticeColor::red});
    EXPECT_EQ(tree(game.root()), before);
    EXPECT_EQ(h.view.cell("Corvane", "classic").text, "●  1.0.0");
}

// An add-on list that cannot be read installs nothing and says so in red, without the install
// failure dialog (nothing was tried).
TEST(AddonReinstall, AListThatCannotBeReadGivesARedSummary) {
    StandInService service;
    GameFixture game({"retail"});
    game.install("retail", "Corvane", "1.0.0");
    Harness h(game.table, service.config(), service.issue_token());
    auto& frame = h.make();
    service.inject_fault({{"path", "/addons/cms/api.archives2/index"}, {"status", 503}});
    frame.reinstall_addon("Corvane");
    ASSERT_TRUE(h.loop.run_until([&] { return !h.dialogs.notices.empty(); }, 30s));
    EXPECT_EQ(h.dialogs.notices, std::vector<std::string>{"插件更新检查失败，请稍后重试"});
    EXPECT_EQ(h.dialogs.notice_colors, std::vector<NoticeColor>{NoticeColor::red});
    EXPECT_TRUE(h.dialogs.errors.empty());
    EXPECT_EQ(h.view.buttons["Corvane"], (std::pair<std::string, bool>{"重新安装", true}));
    EXPECT_EQ(toc_line(game.addons("retail"), "Corvane"), "1.0.0");
}

TEST(AddonCells, EveryKindOfCellFromTheSampleInstallation) {
    TempDir dir;
    sample::SampleOptions options;
    options.flavours = {"retail", "classic", "titan"};
    options.installed_addons = {{"Corvane", "1.0.0"}};
    auto game = sample::create_sample_install(dir.path(), options);
    fs::remove_all(game.flavour_dir("classic") / "Interface" / "AddOns" / "Corvane");
    addons::PathTable table;
    configure(table, game);
    Harness h(table);
    h.make();
    EXPECT_EQ(h.panels, 1);
    struct Expect {
        std::string addon, flavour, text;
        CellTone tone;
    } expected[] = {
        {"Corvane", "retail", "●  1.0.0", CellTone::success},
        {"Corvane", "titan", "●  1.0.0", CellTone::success},
        {"Corvane", "classic", "未安装", CellTone::error},
        {"Corvane", "forever", "未配置", CellTone::muted},
        {"Corvane", "era", "未配置", CellTone::muted},
        {"VarnelX", "retail", "未安装", CellTone::error},
        {"Ostravel", "retail", "不支持", CellTone::muted},
        {"Ostravel", "forever", "不支持", CellTone::muted},
        {"Ostravel", "era", "不支持", CellTone::muted},
        {"Ostravel", "titan", "未安装", CellTone::error},
        {"Ostravel", "anniversary", "未配置", CellTone::muted},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.addon + "/" + e.flavour);
        EXPECT_EQ(h.view.cell(e.addon, e.flavour).text, e.text);
        EXPECT_EQ(h.view.cell(e.addon, e.flavour).tone, e.tone);
    }
    EXPECT_EQ(h.view.cells.size(), 18u);

    // Installing marks only configured flavours that support the add-on.
    h.frame->show_addon_installing("Ostravel");
    EXPECT_EQ(h.view.cell("Ostravel", "titan").text, "正在安装");
    EXPECT_EQ(h.view.cell("Ostravel", "titan").tone, CellTone::warning);
    EXPECT_EQ(h.view.cell("Ostravel", "retail").text, "不支持");
    EXPECT_EQ(h.view.cell("Ostravel", "anniversary").text, "未配置");
}

TEST(AddonCells, AnOddTocShowsADefinedCellAndTheRefreshGoesOn) {
    GameFixture game({"retail", "classic"});
    game.install("classic", "Corvane", "1.0.0");
    game.install("classic", "VarnelX", "1.1.0");
    const fs::path toc = game.addons("retail") / "Corvane" / "Corvane.toc";
    struct Case {
        std::string name, content, cell;
    } cases[] = {
        {"plain", "## Title: Corvane\n## Version: 2.0.1\n", "●  2.0.1"},
        {"line ends and blanks", "## Version:\t 2.0.2  \r\n## Author: x\r\n", "●  2.0.2"},
        {"value on the next line", "## Version:\n\n  2.0.3\n", "●  2.0.3"},
        {"no version line", "## Title: Corvane\n", "未安装"},
        {"empty version", "## Version:   \n", "未安装"},
        {"not UTF-8", "## Title: \xff\xfe\n## Version: 2.0.4\n", "未安装"},
        {"absurdly long", "## Version: " + std::string(100000, '9') + "\n", "未安装"},
        {"huge file, version first",
         "## Version: 2.0.5\n" + std::string(2 * addons::kMaxTocRead, '#') + "\xe7\x89\x88",
         "●  2.0.5"},
        {"empty file", "", "未安装"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(toc.parent_path());
        write_file(toc, c.content);
        Harness h(game.table);
        log::Capture capture;
        h.make().update_all_addon_ver(true);
        EXPECT_EQ(h.view.cell("Corvane", "retail").text, c.cell);
        EXPECT_EQ(h.view.cell("Corvane", "classic").text, "●  1.0.0");
        EXPECT_EQ(h.view.cell("VarnelX", "classic").text, "●  1.1.0");
        EXPECT_EQ(capture.contains("插件版本无法读取"), c.cell == "未安装");
    }
}

// The lock allows one refresh per its time; refreshes asked for meanwhile (a path chosen and
// cleared in quick succession) are not lost but run once, when it is released.
TEST(AddonCells, TheRefreshLockHoldsForItsTimeThenRunsWhatWasAskedMeanwhileOnce) {
    GameFixture game({"retail"});
    game.install("retail", "Corvane", "1.0.0");
    Harness h(game.table);
    h.options.lock_release = 300ms;
    auto& frame = h.make();
    log::Capture capture;
    auto refreshes = [&] {
        const std::string text = capture.text();
        int n = 0;
        for (auto at = text.find("开始刷新本地插件版本号"); at != std::string::npos;
             at = text.find("开始刷新本地插件版本号", at + 1))
            ++n;
        return n;
    };
    frame.update_all_addon_ver(true);
    EXPECT_TRUE(frame.refresh_locked());
    EXPECT_EQ(refreshes(), 1);
    EXPECT_TRUE(capture.contains("本地插件版本号刷新完成"));
    game.install("retail", "Corvane", "1.1.0");
    frame.update_all_addon_ver(false);  // locked: nothing read now
    frame.update_all_addon_ver(true);
    EXPECT_EQ(h.view.cell("Corvane", "retail").text, "●  1.0.0");
    EXPECT_EQ(refreshes(), 1);
    // At the release the two asked for run as one, and lock again for their own time.
    ASSERT_TRUE(h.loop.run_until([&] { return refreshes() == 2; }, 5s));
    EXPECT_EQ(h.view.cell("Corvane", "retail").text, "●  1.1.0");
    EXPECT_EQ(*frame.versions("Corvane").at("retail"), "1.1.0");
    EXPECT_TRUE(frame.refresh_locked());
    ASSERT_TRUE(h.loop.run_until([&] { return !frame.refresh_locked(); }, 5s));
    EXPECT_EQ(refreshes(), 2) << "nothing was asked for during the second lock";
    frame.update_all_addon_ver(false);
    EXPECT_EQ(refreshes(), 3);
}

}  // namespace
