// The add-on page in a real window with its real controllers, over the sample game
// installation and the stand-in service: the cells as the screen shows them, a folder typed
// with Enter and cleared (each saved to config.json), a typed folder that is refused, and an
// add-on update seen in the cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <unistd.h>

#include <wx/sizer.h>

#include "addons/addon_manager_frame.h"
#include "addons/path_frame.h"
#include "app/settings.h"
#include "platform/text.h"
#include "sample_install/sample_install.h"
#include "selfupdate/version_frame.h"
#include "support/recording_dialogs.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/ui_test.h"
#include "ui/bridge/wx_dispatcher.h"
#include "ui/pages/addon_page.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/entry.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

std::string text_of(const TableLabel& l) { return l.text().utf8_string(); }

// How many pixels of the picture are near the colour.
int pixels_near(const wxImage& image, const wxColour& c, int tolerance = 40) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (test::near(test::pixel(image, x, y), c, tolerance)) ++n;
    return n;
}

void xdotool(const std::string& args) {
    const std::string command = "xdotool " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}
std::string quoted(const std::string& s) { return "'" + s + "'"; }

class AddonPageTest : public test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        sample::SampleOptions options;
        options.flavours = {"retail", "classic", "titan"};
        options.installed_addons = {{"Corvane", "1.0.0"}};
        game = sample::create_sample_install(dir.path(), options);
        for (const char* f : {"classic", "titan"})
            fs::remove_all(game.flavour_dir(f) / "Interface" / "AddOns" / "Corvane");
        json config = {{"auto_sync", false},
                       {"path", {{"retail", platform::path_text(game.flavour_dir("retail"))}}}};
        varnel::test::write_file(dir / "config.json", config.dump());
        settings = std::make_unique<settings::SettingsStore>(dir / "config.json");

        frame->SetSize(wxSize(WINDOW_WIDTH, 620));
        page = new AddonPage(host);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(page, 0, wxEXPAND | wxLEFT | wxRIGHT, 18);
        host->SetSizer(sizer);
        auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
        frame_sizer->Add(host, 1, wxEXPAND);
        frame->SetSizer(frame_sizer);
    }
    void make(const service::ServiceConfig& config, const std::string& token) {
        addons::PathHooks path_hooks;
        path_hooks.update_all_addon_ver = [this] {
            if (addon_frame) addon_frame->update_all_addon_ver();
        };
        path_frame =
            std::make_unique<addons::PathFrame>(*page, dialogs, path_hooks, *settings, table);
        shell::PathPageInput path_input;
        path_input.choose_folder = [this](std::string_view t) {
            path_frame->manual_set_path(t, addons::addon_dir_name(t));
        };
        path_input.clear_path = [this](std::string_view t) { path_frame->clear_path(t); };
        path_input.enter_path = [this](std::string_view t, std::string_view s) {
            path_frame->enter_path(t, s);
        };
        page->set_path_input(path_input);
        addons::AddonOptions o;
        o.version = "2.7.0";
        o.download_dir = dir / "download";
        o.service = config;
        o.token = [token] { return token; };
        addons::AddonHooks hooks;
        hooks.show_path_panel = [this] { path_frame->update_frame(); };
        addon_frame = std::make_unique<addons::AddonManagerFrame>(*page, dialogs, dispatcher, hooks,
                                                                  table, flags, o);
        shell::AddonPageInput addon_input;
        addon_input.refresh = [this] { addon_frame->update_all_addon_ver(true); };
        addon_input.reinstall = [this](std::string_view a) { addon_frame->reinstall_addon(a); };
        page->set_addon_input(addon_input);
        path_frame->update_all_path();
        show();
        test::pump(100);
    }
    json config() const { return json::parse(varnel::test::read_file(dir / "config.json")); }
    void wait_unlocked() {
        ASSERT_TRUE(test::pump_until([&] { return !addon_frame->refresh_locked(); }, 3000));
    }
    void click(wxWindow& w) {
        const wxRect r = w.GetScreenRect();
        test::click_at(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    }
    void type_into(std::string_view wowType, const std::string& text) {
        Entry& entry = page->path_entry(wowType);
        click(entry);
        // Without a window manager the keyboard may rest on no window at all (a window that
        // had it is gone): give it to this window.
        if (!test::takes_keys(frame)) test::give_keys(frame);
        ASSERT_TRUE(test::wait_for_keys(frame));
        if (!entry.field()->HasFocus()) entry.field()->SetFocus();
        ASSERT_TRUE(test::pump_until([&] { return entry.field()->HasFocus(); }, 5000));
        test::pump(100);
        xdotool("key --clearmodifiers ctrl+a BackSpace");
        xdotool("type --delay 1 " + quoted(text));

        xdotool("key Return");
        test::pump(200);
    }

    varnel::test::TempDir dir;
    sample::SampleInstall game;
    std::unique_ptr<settings::SettingsStore> settings;
    addons::PathTable table;
    addons::UpdateFlags flags;
    WxDispatcher dispatcher;
    varnel::test::RecordingDialogs dialogs;
    AddonPage* page = nullptr;
    std::unique_ptr<addons::PathFrame> path_frame;
    std::unique_ptr<addons::AddonManagerFrame> addon_frame;
};

TEST_F(AddonPageTest, EveryKindOfCellOnTheScreen) {
    make({}, "");
    struct Expect {
        std::string addon, flavour, text;
        std::string_view colour;
    } expected[] = {
        {"Corvane", "retail", "●  1.0.0", SUCCESS},   {"VarnelX", "retail", "未安装", ERROR},
        {"Corvane", "classic", "未配置", MUTED},      {"Ostravel", "retail", "不支持", MUTED},
        {"Ostravel", "anniversary", "未配置", MUTED},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.addon + "/" + e.flavour);
        auto& cell = page->version_cell(e.addon, e.flavour);
        EXPECT_EQ(text_of(cell), e.text);
        const wxImage image = test::shot(&cell, "cell");
        EXPECT_GT(pixels_near(image, colour(e.colour)), 8) << "no text in " << e.colour;
        for (std::string_view other : {SUCCESS, ERROR, WARNING}) {
            if (other != e.colour) {
                EXPECT_EQ(pixels_near(image, colour(other), 20), 0) << other;
            }
        }
    }
    EXPECT_EQ(page->path_entry("retail").value().utf8_string(),
              platform::path_text(game.flavour_dir("retail")));
    EXPECT_EQ(page->path_entry("classic").value().utf8_string(),
              "未设置路径（请选择 _classic_ 文件夹）");
    EXPECT_TRUE(page->clear_button("retail").IsEnabled());
    EXPECT_FALSE(page->clear_button("classic").IsEnabled());
    // The columns keep their minimum widths in a window of the program's width.
    EXPECT_GE(page->version_cell("Corvane", "retail").GetSize().x, scaled(120));
    test::shot(page, "addon-page");
}

TEST_F(AddonPageTest, TypingAndClearingSaveTheSettingsAndRefreshTheCells) {
    make({}, "");
    wait_unlocked();
    // Typed and confirmed with Enter.
    type_into("classic", platform::path_text(game.flavour_dir("classic")));
    ASSERT_TRUE(test::pump_until([&] { return config()["path"].contains("classic"); }, 5000));
    EXPECT_EQ(text_of(page->version_cell("Corvane", "classic")), "未安装");
    EXPECT_EQ(text_of(page->version_cell("Ostravel", "classic")), "未安装");
    EXPECT_TRUE(page->clear_button("classic").IsEnabled());
    wait_unlocked();

    // A typed folder of another flavour is refused with "路径错误" and nothing is stored.
    type_into("era", platform::path_text(game.flavour_dir("classic")));
    ASSERT_TRUE(test::pump_until([&] { return !dialogs.notices.empty(); }, 5000));
    EXPECT_EQ(dialogs.notices, std::vector<std::string>{"路径错误"});
    EXPECT_FALSE(config()["path"].contains("era") &&
                 !config()["path"]["era"].get<std::string>().empty());
    wait_unlocked();

    // Cleared.
    click(page->clear_button("retail"));
    ASSERT_TRUE(test::pump_until([&] { return config()["path"]["retail"] == ""; }, 5000));
    EXPECT_EQ(text_of(page->version_cell("Corvane", "retail")), "未配置");
    EXPECT_FALSE(page->clear_button("retail").IsEnabled());
    test::shot(page, "addon-page-after-paths");
}

TEST_F(AddonPageTest, AnAddonUpdateShowsInstallingThenTheNewVersionInEveryFlavour) {
    varnel::test::StandInService service(
        json{{"program", {{"version", "2.7.0"}}},
             {"addons", {{{"name", "Corvane"}, {"version", "1.4.0"}}}}});
    settings->update([&](settings::Record& r) {
        r["path"]["titan"] = platform::path_text(game.flavour_dir("titan"));
    });
    make(service.config(), service.issue_token());
    service.inject_fault({{"path_prefix", "/files/"}, {"delay_ms", 1500}});
    selfupdate::VersionHooks hooks;
    hooks.update_all_addon_ver = [this] {
        for (auto a : addons::kManagedAddons) addon_frame->update_addon_ver(a);
    };
    hooks.show_addon_installing = [this](std::string_view a) {
        addon_frame->show_addon_installing(a);
    };
    struct Footer : selfupdate::VersionView {
        void show_check_button(const std::string& t, bool) override { button = t; }
        void show_update_available(bool) override {}
        void show_location_warning(const std::string&) override {}
        std::string button;
    } footer;
    selfupdate::VersionOptions o;
    o.version = "2.7.0";
    o.download_dir = dir / "download";
    o.service = service.config();
    const std::string token = service.issue_token();
    o.token = [token] { return token; };
    selfupdate::VersionFrame version(footer, dialogs, dispatcher, hooks, *settings, table, flags,
                                     o);
    version.check_update(true, true);
    EXPECT_EQ(footer.button, "正在检查");
    ASSERT_TRUE(test::pump_until(
        [&] { return text_of(page->version_cell("Corvane", "titan")) == "正在安装"; }, 15000));
    const wxImage installing = test::shot(&page->version_cell("Corvane", "retail"), "installing");
    EXPECT_GT(pixels_near(installing, colour(WARNING)), 8);
    EXPECT_EQ(text_of(page->version_cell("Ostravel", "retail")), "不支持");
    test::shot(page, "addon-page-installing");
    ASSERT_TRUE(test::pump_until([&] { return !flags.is_updating; }, 30000));
    for (const char* f : {"retail", "titan"}) {
        EXPECT_EQ(text_of(page->version_cell("Corvane", f)), "●  1.4.0") << f;
        const std::string toc = varnel::test::read_file(game.flavour_dir(f) / "Interface" /
                                                        "AddOns" / "Corvane" / "Corvane.toc");
        EXPECT_NE(toc.find("## Version: 1.4.0"), std::string::npos) << f;
    }
    EXPECT_EQ(footer.button, "检查更新");
    EXPECT_EQ(dialogs.notices, std::vector<std::string>{"插件安装完成"});
}

}  // namespace
}  // namespace varnel::ui
