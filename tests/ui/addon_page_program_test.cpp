// The add-on page, the footer's update actions and the start-up update card of the real tray
// program (its test build with the widget probe), on a private X server with openbox and a
// tray host, over the sample game installation and the stand-in service over HTTPS. What the
// page holds is read through the probe; that the screen shows it is read from the pixels of the
// widget's own rectangle; input is real pointer and key input through xdotool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>

#include "app/settings.h"
#include "platform/text.h"
#include "probe/program_probe.h"
#include "sample_install/sample_install.h"
#include "support/child_process.h"
#include "support/program_session.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using varnel::test::ChildProcess;
using varnel::test::ProgramProbe;
using varnel::test::ShownWidget;
using varnel::test::ShownWindow;
using varnel::test::TempDir;
using varnel::test::wait_until;
using varnel::test::XSession;

namespace {

// The theme's colours (ui/toolkit/theme.h).
constexpr std::uint32_t kSuccess = 0x71e697;
constexpr std::uint32_t kError = 0xef8790;
constexpr std::uint32_t kWarning = 0xffda78;
constexpr std::uint32_t kMuted = 0x9bb0c0;
constexpr std::uint32_t kAccent = 0x20c8e8;

std::string hex(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb);
    return text;
}

using varnel::test::colour_near;

// Path -> bytes of every file below `root`.
std::map<std::string, std::string> files_below(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[fs::relative(e.path(), root).generic_string()] = varnel::test::read_file(e.path());
    return out;
}

std::string toc(const varnel::sample::SampleInstall& game, const std::string& flavour) {
    return varnel::test::read_file(game.flavour_dir(flavour) / "Interface" / "AddOns" / "Corvane" /
                                   "Corvane.toc");
}

class ProgramPages : public ::testing::Test {
  protected:
    void SetUp() override {
        varnel::sample::SampleOptions options;
        options.flavours = {"retail", "classic", "titan", "era"};
        options.installed_addons = {{"Corvane", "1.0.0"}};
        game = varnel::sample::create_sample_install(dir / "game", options);
        for (const char* f : {"classic", "era"})
            fs::remove_all(game.flavour_dir(f) / "Interface" / "AddOns" / "Corvane");
        service.set_scenario(scenario);
        session.sign_in_before();
        // retail and titan hold Corvane 1.0.0, classic is configured and holds nothing, era is
        // there but not configured. No automatic add-on update unless a test asks for one.
        config = {{"first", false},
                  {"auto_sync", false},
                  {"auto_backup", false},
                  {"auto_corvane", false},
                  {"auto_varnelx", false},
                  {"auto_ostravel", false},
                  {"path",
                   {{"retail", path_of("retail")},
                    {"classic", path_of("classic")},
                    {"titan", path_of("titan")}}}};
    }
    void TearDown() override {
        if (HasFailure() && program)
            std::cerr << varnel::test::program_log(app) << "\n" << session.output();
    }
    std::string path_of(const std::string& flavour) const {
        return varnel::platform::path_text(game.flavour_dir(flavour));
    }

    // Starts the probed program from `folder` with the settings of `config`.
    void start(const fs::path& folder = {}) {
        if (!folder.empty()) app = folder;
        const fs::path exe =
            varnel::test::install_program_copy(app, "VarnelUpdater", session.built_program());
        varnel::test::write_file(app / "config.json", config.dump());
        program = session.start_copy(exe);
    }
    // The signed-in window once the start-up refresh has filled the version cells and the first
    // add-on pass has given the footer's button back.
    ShownWindow page() {
        return probe.window_when([](const ShownWindow& w) {
            auto c = w.cell("正式服", "Corvane 版本");
            auto b = w.find("检查更新", "Button");
            return c && c->text == "●  1.0.0" && b && b->enabled;
        });
    }
    static std::string cell_text(const ShownWindow& w, const std::string& row,
                                 const std::string& column) {
        auto c = w.cell(row, column);
        return c ? c->text : "(no cell)";
    }

    // Pixels of the widget's rectangle within `tolerance` of `rgb`.
    int pixels_near(const ShownWidget& g, std::uint32_t rgb, int tolerance = 40) {
        int n = 0;
        for (auto p : x.capture({g.x, g.y, g.width, g.height})) n += colour_near(p, rgb, tolerance);
        return n;
    }
    // The widget shows text in `rgb` (once the window has drawn it) and none in the other tones
    // of the theme.
    void expect_drawn_in(const ShownWidget& g, std::uint32_t rgb) {
        EXPECT_TRUE(wait_until([&] { return pixels_near(g, rgb) > 8; }, 5s))
            << "'" << g.text << "' shows no text in " << hex(rgb);
        for (std::uint32_t other : {kSuccess, kError, kWarning, kAccent}) {
            if (other != rgb) {
                EXPECT_EQ(pixels_near(g, other, 20), 0) << "'" << g.text << "' in " << hex(other);
            }
        }
    }
    // A picture of a screen area, saved as PNG when VARNEL_TEST_SHOTS names a folder.
    void shot(const std::string& name, int left, int top, int width, int height) {
        session.screenshot(name, {left, top, width, height});
    }
    void shot(const std::string& name, const ShownWindow& w) {
        shot(name, w.x, w.y, w.width, w.height);
    }

    void click(const ShownWidget& g) { x.click_at(g.centre_x(), g.centre_y()); }
    // "选择目录" of the row, then in the system's folder chooser (titled with the flavour's
    // folder name) the folder typed: out of its "Recent" list, which takes no typed folder,
    // into the home folder (Alt+Home), then the location field (Ctrl+L), the folder, its inline
    // completion dropped (Delete), Enter.
    void choose_folder(const ShownWindow& w, const std::string& row, const std::string& dir_name,
                       const fs::path& folder, const std::string& shot_name = {}) {
        click(*w.in_row(row, "Button", "选择目录"));
        std::optional<XSession::Window> chooser;
        const std::string title = "选择 " + dir_name + " 文件夹";
        ASSERT_TRUE(wait_until(
            [&] { return (chooser = x.window_named(program->pid(), title)).has_value(); }, 10s))
            << "no folder chooser " << title;
        xdotool("windowactivate --sync " + std::to_string(*chooser));
        std::this_thread::sleep_for(500ms);
        x.keys("alt+Home");
        std::this_thread::sleep_for(500ms);
        x.keys("ctrl+l");
        xdotool("type --delay 2 -- '" + varnel::platform::path_text(folder) + "'");
        std::this_thread::sleep_for(300ms);
        x.keys("Delete");
        if (!shot_name.empty()) {
            const XSession::Rect r = x.geometry(*chooser);
            shot(shot_name, r.x, r.y, r.width, r.height);
        }
        x.keys("Return");
    }
    // Clicks into the field, replaces its text with `text` and presses Enter.
    void type_into(const ShownWidget& field, const std::string& text) {
        click(field);
        std::this_thread::sleep_for(200ms);
        x.keys("ctrl+a BackSpace");
        xdotool("type --delay 2 -- '" + text + "'");
        x.keys("Return");
    }
    std::string xdotool(const std::string& args) {
        return varnel::test::run_command("DISPLAY=" + x.display() + " xdotool " + args +
                                         " 2>/dev/null");
    }
    // The button under the add-on column `column` of the action row.
    static std::optional<ShownWidget> under_column(const ShownWindow& w, const std::string& column,
                                                   const std::string& kind) {
        auto header = w.find(column, "TableLabel");
        if (!header) return std::nullopt;
        for (const auto& g : w.widgets)
            if (g.kind == kind && g.y > header->y && g.centre_x() >= header->x &&
                g.centre_x() < header->x + header->width && g.text.starts_with("重新安装"))
                return g;
        return std::nullopt;
    }
    // The settings file as the program last wrote it (an empty object while it is unreadable).
    json saved() const {
        json j = json::parse(varnel::test::read_file(app / "config.json"), nullptr, false);
        if (!j.is_object()) return json::object({{"path", json::object()}});
        if (!j.contains("path") || !j["path"].is_object()) j["path"] = json::object();
        return j;
    }

    varnel::test::ProgramSession session{true, true, varnel::test::ProgramSession::Build::probed};
    TempDir& dir = session.dir;
    XSession& x = session.x;
    varnel::test::StandInService& service = session.service();
    varnel::sample::SampleInstall game;
    json scenario = {{"program", {{"version", "2.7.0"}}},
                     {"addons", {{{"name", "Corvane"}, {"version", "1.0.0"}}}}};
    ProgramProbe probe{session.probe_folder()};
    json config;
    fs::path app = dir / "app";
    std::unique_ptr<ChildProcess> program;
};

// Corvane 1.0.0 in retail and titan, nothing in classic, era and the rest not configured:
// every kind of cell in its text and colour, in the page and on the screen.
TEST_F(ProgramPages, EveryKindOfVersionCellInThePageAndOnTheScreen) {
    start();
    const ShownWindow w = page();
    struct Expect {
        std::string row, column, text;
        std::uint32_t colour;
    } cases[] = {
        {"正式服", "Corvane 版本", "●  1.0.0", kSuccess},
        {"时光服", "Corvane 版本", "●  1.0.0", kSuccess},
        {"熊猫人", "Corvane 版本", "未安装", kError},
        {"熊猫人", "Ostravel 版本", "未安装", kError},
        {"正式服", "VarnelX 版本", "未安装", kError},
        {"经典旧世", "Corvane 版本", "未配置", kMuted},
        {"燃烧的远征", "Ostravel 版本", "未配置", kMuted},
        {"正式服", "Ostravel 版本", "不支持", kMuted},
        {"经典旧世", "Ostravel 版本", "不支持", kMuted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row + " / " + c.column);
        auto cell = w.cell(c.row, c.column);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->text, c.text);
        EXPECT_EQ(cell->fg, hex(c.colour));
        expect_drawn_in(*cell, c.colour);
    }
    // The path fields: the folder, or the not-set text naming the flavour's folder.
    EXPECT_EQ(w.in_row("正式服", "Entry")->text, path_of("retail"));
    EXPECT_EQ(w.in_row("经典旧世", "Entry")->text, "未设置路径（请选择 _classic_era_ 文件夹）");
    EXPECT_TRUE(w.in_row("正式服", "Button", "清除路径")->enabled);
    EXPECT_FALSE(w.in_row("经典旧世", "Button", "清除路径")->enabled);
    // The button of every add-on, and the footer's primary button.
    for (const char* column : {"Corvane 版本", "VarnelX 版本", "Ostravel 版本"})
        EXPECT_TRUE(under_column(w, column, "Button")) << column;
    EXPECT_TRUE(w.find("检查更新", "Button"));
    std::this_thread::sleep_for(500ms);  // the fields' own fade-in when the window is activated
    shot("program-addon-page", w);
}

// "选择目录" through the system's folder chooser, a folder typed and confirmed with Enter, and
// "清除路径": each saves config.json and refreshes the cells; a typed folder that is not the
// flavour's is refused with "路径错误" and nothing is stored, while the chooser stores it as chosen
// and announces it the same way.
TEST_F(ProgramPages, FoldersChosenTypedAndClearedAreSavedAndRefreshTheCells) {
    config["path"].erase("classic");
    start();
    ShownWindow w = page();
    EXPECT_EQ(cell_text(w, "熊猫人", "Corvane 版本"), "未配置");

    // The chooser, titled with the folder's name; the installation root is chosen, and its
    // flavour subfolder is what gets stored.
    choose_folder(w, "熊猫人", "_classic_", game.root, "program-folder-chooser");
    auto stored = [&] { return saved()["path"].value("classic", "") == path_of("classic"); };
    ASSERT_TRUE(wait_until(stored, 10s)) << saved().dump();
    w = probe.window_when(
        [](const ShownWindow& s) { return cell_text(s, "熊猫人", "Corvane 版本") == "未安装"; });
    EXPECT_EQ(w.in_row("熊猫人", "Entry")->text, path_of("classic"));
    EXPECT_TRUE(w.in_row("熊猫人", "Button", "清除路径")->enabled);

    // Typed with Enter.
    type_into(*w.in_row("经典旧世", "Entry"), path_of("era"));
    ASSERT_TRUE(wait_until([&] { return saved()["path"].value("era", "") == path_of("era"); }, 10s))
        << saved().dump();
    w = probe.window_when(
        [](const ShownWindow& s) { return cell_text(s, "经典旧世", "Corvane 版本") == "未安装"; });
    EXPECT_EQ(cell_text(w, "经典旧世", "Ostravel 版本"), "不支持");

    // A typed folder of another flavour: "路径错误" in red, the row keeps its text, nothing
    // is stored.
    const json before = saved();
    type_into(*w.in_row("燃烧的远征", "Entry"), path_of("titan"));
    w = probe.window_when(
        [](const ShownWindow& s) { return s.find("路径错误", "Label").has_value(); });
    auto notice = w.find("路径错误", "Label");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->fg, hex(kError));
    expect_drawn_in(*notice, kError);
    EXPECT_EQ(w.in_row("燃烧的远征", "Entry")->text, "未设置路径（请选择 _anniversary_ 文件夹）");
    EXPECT_EQ(saved(), before);

    // The same wrong folder through the chooser is stored as chosen, shown as not set, and the
    // row's clear button can take it away again.
    choose_folder(w, "燃烧的远征", "_anniversary_", game.flavour_dir("titan"));
    ASSERT_TRUE(wait_until(
        [&] { return saved()["path"].value("anniversary", "") == path_of("titan"); }, 10s))
        << saved().dump();
    w = probe.window_when([](const ShownWindow& s) {
        auto clear = s.in_row("燃烧的远征", "Button", "清除路径");
        return clear && clear->enabled;
    });
    EXPECT_EQ(w.in_row("燃烧的远征", "Entry")->text, "未设置路径（请选择 _anniversary_ 文件夹）");
    EXPECT_EQ(cell_text(w, "燃烧的远征", "Corvane 版本"), "未配置");
    EXPECT_EQ(w.find("路径错误", "Label")->fg, hex(kError));

    // Cleared.
    click(*w.in_row("正式服", "Button", "清除路径"));
    ASSERT_TRUE(wait_until([&] { return saved()["path"].value("retail", "x").empty(); }, 10s));
    w = probe.window_when(
        [](const ShownWindow& s) { return cell_text(s, "正式服", "Corvane 版本") == "未配置"; });
    EXPECT_FALSE(w.in_row("正式服", "Button", "清除路径")->enabled);
    EXPECT_EQ(w.in_row("正式服", "Entry")->text, "未设置路径（请选择 _retail_ 文件夹）");
    // The game folder itself is untouched by clearing.
    EXPECT_NE(toc(game, "retail").find("## Version: 1.0.0"), std::string::npos);
}

// "检查更新" with a newer Corvane on the stand-in: "正在检查", the cells of every configured
// flavour in orange "正在安装" while the package is held back, a reinstall meanwhile refused with
// the red notice, then the new version in every configured flavour and in its .toc.
TEST_F(ProgramPages, CheckUpdateInstallsTheNewerAddonEverywhereAndRefusesASecondUpdate) {
    config["auto_corvane"] = true;
    start();
    // The first pass at start installs Corvane 1.0.0 into classic, which lacked it.
    ShownWindow w = probe.window_when([](const ShownWindow& s) {
        auto b = s.find("检查更新", "Button");
        return cell_text(s, "熊猫人", "Corvane 版本") == "●  1.0.0" && b && b->enabled;
    });
    service.set_scenario({{"program", {{"version", "2.7.0"}}},
                          {"addons", {{{"name", "Corvane"}, {"version", "1.4.0"}}}}});
    service.inject_fault({{"path_prefix", "/files/"}, {"delay_ms", 2500}});
    click(*w.find("检查更新", "Button"));

    w = probe.window_when(
        [](const ShownWindow& s) { return cell_text(s, "时光服", "Corvane 版本") == "正在安装"; });
    auto button = w.find("正在检查", "Button");
    ASSERT_TRUE(button) << w.describe();
    EXPECT_FALSE(button->enabled);
    for (const char* row : {"正式服", "熊猫人", "时光服"}) {
        auto cell = w.cell(row, "Corvane 版本");
        EXPECT_EQ(cell->text, "正在安装") << row;
        expect_drawn_in(*cell, kWarning);
    }
    EXPECT_EQ(cell_text(w, "经典旧世", "Corvane 版本"), "未配置");
    EXPECT_EQ(cell_text(w, "时光服", "Ostravel 版本"), "未安装");
    shot("program-addon-page-installing", w);

    // A second update while this one runs.
    click(*under_column(w, "Corvane 版本", "Button"));
    w = probe.window_when([](const ShownWindow& s) {
        return s.find("已有一个插件正在下载或安装", "Label").has_value();
    });
    auto notice = w.find("已有一个插件正在下载或安装", "Label");
    EXPECT_EQ(notice->fg, hex(kError));
    expect_drawn_in(*notice, kError);

    w = probe.window_when(
        [](const ShownWindow& s) {
            return cell_text(s, "时光服", "Corvane 版本") == "●  1.4.0" &&
                   s.find("检查更新", "Button").has_value();
        },
        30s);
    for (const char* row : {"正式服", "熊猫人", "时光服"})
        EXPECT_EQ(cell_text(w, row, "Corvane 版本"), "●  1.4.0") << row;
    for (const char* f : {"retail", "classic", "titan"})
        EXPECT_NE(toc(game, f).find("## Version: 1.4.0"), std::string::npos) << f;
    EXPECT_FALSE(fs::exists(game.flavour_dir("era") / "Interface" / "AddOns" / "Corvane"));
    int downloads = 0;
    for (const auto& r : service.requests())
        downloads += r["path"].get<std::string>().starts_with("/files/");
    EXPECT_EQ(downloads, 2) << "one package at start, one for 1.4.0";
}

// A package that would write outside its folder, reached by "检查更新" (the add-on pass) and by
// "重新安装" (the forced install): each time the failure dialog, and every game folder exactly as
// it was.
TEST_F(ProgramPages, ABrokenPackageGivesTheFailureDialogAndLeavesEveryGameFolder) {
    config["auto_corvane"] = true;
    start();
    // The first pass at start installs Corvane 1.0.0 into classic; then the game stays put.
    ShownWindow w = probe.window_when([](const ShownWindow& s) {
        auto b = s.find("检查更新", "Button");
        return cell_text(s, "熊猫人", "Corvane 版本") == "●  1.0.0" && b && b->enabled;
    });
    std::this_thread::sleep_for(500ms);
    const auto before = files_below(game.root);
    service.set_scenario({{"program", {{"version", "2.7.0"}}},
                          {"addons",
                           {{{"name", "Corvane"},
                             {"version", "1.4.0"},
                             {"files", {{"Corvane/../../evil.toc", "## Version: 1.4.0\n"}}}}}}});
    using Finder = std::optional<ShownWidget> (*)(const ShownWindow&);
    const std::pair<const char*, Finder> triggers[] = {
        {"检查更新", [](const ShownWindow& s) { return s.find("检查更新", "Button"); }},
        {"重新安装",
         [](const ShownWindow& s) { return under_column(s, "Corvane 版本", "Button"); }},
    };
    for (const auto& [name, button] : triggers) {
        SCOPED_TRACE(name);
        click(*button(w));
        std::optional<ShownWindow> dialog;
        ASSERT_TRUE(wait_until(
            [&] {
                for (auto& d : probe.windows())
                    if (d.title == "插件安装失败") dialog = std::move(d);
                return dialog.has_value();
            },
            30s));
        EXPECT_TRUE(dialog->find("Corvane插件安装失败，原因：安装包无效", "Label"))
            << dialog->describe();
        shot("program-install-failed-dialog", *dialog);
        EXPECT_EQ(files_below(game.root), before);
        click(*dialog->find("确定", "Button"));
        // The old cells, and both buttons back.
        w = probe.window_when([](const ShownWindow& s) {
            auto check = s.find("检查更新", "Button");
            auto reinstall = under_column(s, "Corvane 版本", "Button");
            return check && check->enabled && reinstall && reinstall->text == "重新安装" &&
                   reinstall->enabled;
        });
        for (const char* row : {"正式服", "熊猫人", "时光服"})
            EXPECT_EQ(cell_text(w, row, "Corvane 版本"), "●  1.0.0") << row;
        EXPECT_EQ(files_below(game.root), before);
    }
}

// A newer program appears on the stand-in after start; the silent check that a newly typed
// game folder runs finds it: "立即更新" and "发现新版本" in the footer, nothing restarts.
TEST_F(ProgramPages, ANewerProgramFoundSilentlyTurnsTheButtonIntoUpdateNow) {
    start();
    ShownWindow w = page();
    service.set_scenario({{"program", {{"version", "2.8.0"}}},
                          {"addons", {{{"name", "Corvane"}, {"version", "1.0.0"}}}}});
    type_into(*w.in_row("经典旧世", "Entry"), path_of("era"));
    w = probe.window_when(
        [](const ShownWindow& s) { return s.find("立即更新", "Button").has_value(); });
    EXPECT_TRUE(w.find("立即更新", "Button")->enabled);
    auto found = w.find("发现新版本", "Label");
    ASSERT_TRUE(found) << w.describe();
    EXPECT_EQ(found->fg, hex(kAccent));
    expect_drawn_in(*found, kAccent);
    shot("program-footer-update-now", w.x, found->y - 20, w.width, found->height + 40);
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(program->running()) << "a silent check never restarts";
    int downloads = 0;
    for (const auto& r : service.requests())
        downloads += r["path"].get<std::string>().starts_with("/files/");
    EXPECT_EQ(downloads, 0);
}

// The program placed inside a game's AddOns folder warns in red at the bottom of the shell;
// placed elsewhere it does not.
TEST_F(ProgramPages, TheProgramInsideAnAddOnsFolderShowsTheRedWarning) {
    const std::string warning =
        "检测到软件被放置在魔兽世界插件目录，这会导致运行错误。请你把软件放到桌面、D盘或其他位置";
    start(game.flavour_dir("retail") / "Interface" / "AddOns" / "VarnelUpdater");
    ShownWindow w = page();
    auto line = w.find(warning, "Label");
    ASSERT_TRUE(line) << w.describe();
    EXPECT_EQ(line->fg, hex(kError));
    expect_drawn_in(*line, kError);
    auto footer_button = w.find("检查更新", "Button");
    ASSERT_TRUE(footer_button);
    EXPECT_GT(line->y, footer_button->y) << "the line sits below the footer";
    EXPECT_LE(line->y + line->height, w.y + w.height);
    shot("program-location-warning", w);
}

// The start-up card of a newer program (2.8.0) whose package arrives slowly, without a length
// or cut off. The package holds no program folder, so every attempt that gets it whole ends at
// the hand-over with the card's failure text and no updater is started (the whole update
// through to the new version is the end-to-end test of src/selfupdate).
class StartUpCard : public ProgramPages {
  protected:
    void SetUp() override {
        ProgramPages::SetUp();
        // About 200 KiB that the package's compression cannot shrink much, sent in 8 KiB blocks
        // 150 ms apart by the tests that slow it.
        const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::mt19937 random(17);
        std::string filler;
        for (int i = 0; i < 200 * 1024; ++i) filler += alphabet[random() % alphabet.size()];
        service.set_scenario(
            {{"program", {{"version", "2.8.0"}, {"files", {{"Other/filler.txt", filler}}}}}});
    }
    // The card as the probe sees it.
    struct Card {
        std::optional<ShownWidget> percent, bar, transfer;
    };
    static Card card_of(const ShownWindow& w) {
        Card c;
        for (const auto& g : w.widgets)
            if (g.kind == "ProgressBar") c.bar = g;
        auto current = w.find("当前版本  v2.7.0", "Label");
        if (!current || !c.bar) return c;
        for (const auto& g : w.widgets) {
            if (g.kind == "Label" && g.text.ends_with("%") && g.fg == hex(kAccent)) c.percent = g;
            if (g.kind == "Label" && g.text.starts_with("下载速度")) c.transfer = g;
        }
        return c;
    }
    // Accent pixels in the bar's rectangle: its filled length.
    int filled(const ShownWidget& bar) {
        int n = 0;
        for (auto p : x.capture({bar.x, bar.centre_y(), bar.width, 1}))
            n += colour_near(p, kAccent, 30);
        return n;
    }
};

TEST_F(StartUpCard, ASlowedTransferShowsBothVersionsAndAGrowingPercentageAndBar) {
    service.inject_fault(
        {{"path_prefix", "/files/"}, {"block_delay_ms", 150}, {"block_bytes", 8192}});
    start();
    std::vector<int> percentages, fills;
    bool middle_shot = false;
    ShownWindow last;
    probe.window_when(
        [&](const ShownWindow& w) {
            const Card c = card_of(w);
            if (!c.percent || !c.bar) return false;
            const int percent = std::atoi(c.percent->text.c_str());
            if (percentages.empty() || percentages.back() != percent) {
                percentages.push_back(percent);
                fills.push_back(filled(*c.bar));
            }
            if (percent >= 40 && percent <= 60 && !middle_shot)
                middle_shot = true, shot("program-card-middle", w);
            return percent == 100;
        },
        30s, last);
    ASSERT_GE(percentages.size(), 4u) << ::testing::PrintToString(percentages);
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()))
        << ::testing::PrintToString(percentages);
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end())) << ::testing::PrintToString(fills);
    EXPECT_LT(fills.front() * 4, fills.back()) << ::testing::PrintToString(fills);
    EXPECT_TRUE(last.find("新版本  v2.8.0", "Label")) << last.describe();
    EXPECT_TRUE(last.find("当前版本  v2.7.0", "Label"));
    // The card: 78 % of the main area less 18 px at the sides, 8 above and 24 below, its
    // centre at half the width and 40 % of the height.
    const Card c = card_of(last);
    ASSERT_TRUE(c.bar);
    std::optional<ShownWidget> area, frame;
    for (const auto& g : last.widgets) {
        if (g.kind == "UpdateCard") area = g;
        if (g.kind == "Card" && g.x <= c.bar->x && g.x + g.width >= c.bar->x + c.bar->width &&
            g.y < c.bar->y && g.y + g.height > c.bar->y)
            frame = g;
    }
    ASSERT_TRUE(area && frame) << last.describe();
    const double inner_width = area->width - 36, inner_height = area->height - 8 - 24;
    EXPECT_NEAR(frame->width, inner_width * 0.78, 1);
    EXPECT_NEAR(frame->x + frame->width / 2.0, area->x + area->width / 2.0, 1);
    EXPECT_NEAR(frame->y + frame->height / 2.0, area->y + 8 + inner_height * 0.4, 1);
    ASSERT_TRUE(c.transfer) << last.describe();
    EXPECT_TRUE(c.transfer->text.ends_with("KB/s") || c.transfer->text.ends_with("MB/s"))
        << c.transfer->text;
}

TEST_F(StartUpCard, WithoutALengthTheCardShowsZeroPercentAndTheSpeed) {
    service.inject_fault({{"path_prefix", "/files/"},
                          {"omit_content_length", true},
                          {"block_delay_ms", 150},
                          {"block_bytes", 8192}});
    start();
    ShownWindow w = probe.window_when(
        [](const ShownWindow& s) {
            const Card c = card_of(s);
            return c.transfer && c.transfer->text != "下载速度  0.00 KB/s";
        },
        20s);
    const Card c = card_of(w);
    ASSERT_TRUE(c.percent);
    EXPECT_EQ(c.percent->text, "0%");
    shot("program-card-0", w);
    EXPECT_EQ(filled(*c.bar), 0);
    EXPECT_TRUE(c.transfer->text.starts_with("下载速度  ")) << c.transfer->text;
    expect_drawn_in(*c.percent, kAccent);
}

TEST_F(StartUpCard, ACutTransferFailsOnTheCardWhichOffersRetryAndGoingOn) {
    // Both attempts are cut after 20 KiB.
    service.inject_fault({{"path_prefix", "/files/"}, {"truncate_at", 20480}, {"times", 2}});
    start();
    ShownWindow w = probe.window_when(
        [](const ShownWindow& s) { return s.find("重新下载", "Button").has_value(); });
    auto failed = w.containing("下载失败: ");
    ASSERT_EQ(failed.size(), 1u) << w.describe();
    EXPECT_TRUE(w.find("继续登录", "Button"));
    EXPECT_TRUE(w.find("新版本  v2.8.0", "Label"));
    shot("program-card-failed", w);
    click(*w.find("重新下载", "Button"));
    ASSERT_TRUE(wait_until(
        [&] {
            int downloads = 0;
            for (const auto& r : service.requests())
                downloads += r["path"].get<std::string>().starts_with("/files/");
            return downloads == 2;
        },
        10s));
    w = probe.window_when([](const ShownWindow& s) {
        return s.find("重新下载", "Button") && !s.containing("下载失败: ").empty();
    });
    // Going on signs in with the running version: the shell with its add-on page.
    click(*w.find("继续登录", "Button"));
    w = page();
    EXPECT_FALSE(w.find("重新下载", "Button"));
    EXPECT_FALSE(w.find("当前版本  v2.7.0", "Label"));
    EXPECT_TRUE(program->running());
}

}  // namespace
