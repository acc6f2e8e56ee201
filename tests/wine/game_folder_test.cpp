// The Windows tray program under Wine on a game installation in the Windows layout, in the
// prefix's drive C: the add-on pass after sign-in brings every configured game folder's add-ons
// to the service's versions, and the account sync turns the game's rewrite of an account's saved
// variables into the generated data add-on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sample_install/sample_install.h"
#include "sync/extract.h"
#include "windows_program.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::test::read_file;
using varnel::test::read_file_or_empty;
using varnel::test::wait_until;

namespace {

// The stand-in's catalogue (tools/stand_in/catalogue.cpp: default_scenario).
constexpr std::uint32_t kSuccess = 0x71e697;  // ui/toolkit/theme.h SUCCESS

const std::vector<std::pair<std::string, std::string>> kServedAddons = {
    {"Corvane", "1.2.0"}, {"VarnelX", "1.1.0"}, {"Ostravel", "1.0.0"}};

class WindowsGameFolder : public varnel::test::WindowsProgram {
  protected:
    void SetUp() override {
        WindowsProgram::SetUp();
        varnel::sample::SampleOptions options;
        options.flavours = {"retail", "classic"};
        options.installed_addons = {{"Corvane", "1.0.0"}};  // an older one, the others missing
        game = varnel::sample::create_sample_install(drive_c() / "Program Files (x86)", options);
    }
    void TearDown() override {
        WindowsProgram::TearDown();
        fs::remove_all(game.root);
    }
    fs::path addons(const std::string& wowType) {
        return game.flavour_dir(wowType) / "Interface" / "AddOns";
    }

    // The cells drawn in the theme's success colour (an installed add-on's version) within
    // `area`, per line of text from the top: the pixels of that colour grouped into lines, each
    // line's into runs lying more than 16 px apart.
    std::vector<int> success_cells(const varnel::test::XSession::Rect& area) {
        const auto pixels = x.capture(area);
        auto success = [&](int px, int py) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(py * area.width + px)];
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((p >> shift) & 0xff) -
                              static_cast<int>((kSuccess >> shift) & 0xff);
                if (d > 24 || d < -24) return false;
            }
            return true;
        };
        std::vector<int> lines;
        std::vector<bool> columns(static_cast<std::size_t>(area.width));
        bool in_line = false;
        for (int py = 0; py <= area.height; ++py) {
            bool hit = false;
            for (int px = 0; py < area.height && px < area.width; ++px)
                if (success(px, py)) hit = columns[static_cast<std::size_t>(px)] = true;
            if (hit) {
                in_line = true;
                continue;
            }
            if (!in_line) continue;
            // A line ended: count its runs, then start the next line afresh.
            int runs = 0, gap = 1000;
            for (bool c : columns) {
                if (c && gap > 16) ++runs;
                gap = c ? 0 : gap + 1;
            }
            lines.push_back(runs);
            std::fill(columns.begin(), columns.end(), false);
            in_line = false;
        }
        return lines;
    }

    varnel::sample::SampleInstall game;
};

TEST_F(WindowsGameFolder, AddOnPassInstallsIntoEveryGameFolderAndTheGamesWriteIsSynced) {
    const std::string synced = game.accounts.at(0).name, unticked = game.accounts.at(1).name;
    // The settings as the player left them: both game folders chosen, one account ticked for
    // the sync, the sync on at start.
    nlohmann::json config = {{"first", false}, {"auto_sync", true}};
    for (const auto& wowType : game.flavours)
        config["path"][wowType] = c_path(game.flavour_dir(wowType));
    config["sync_account"]["retail"][synced] = true;
    config["sync_account"]["retail"][unticked] = false;
    varnel::test::write_file(install / "config.json", config.dump(2));
    sign_in_before();

    auto p = start();
    auto window = main_window(*p);
    auto tray = icon();
    ASSERT_TRUE(log_shows("登录成功", 30s)) << log_text();

    // Every served add-on the game folder's flavour supports (Ostravel not the retail game),
    // at the served version.
    auto all_installed = [&] {
        for (const auto& wowType : game.flavours)
            for (const auto& [name, version] : kServedAddons) {
                if (name == "Ostravel" && wowType == "retail") continue;
                const std::string toc =
                    read_file_or_empty(addons(wowType) / name / (name + ".toc"));
                if (toc.find("## Version: " + version + "\n") == std::string::npos) return false;
                if (read_file_or_empty(addons(wowType) / name / (name + ".lua")).empty())
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(wait_until(all_installed, 90s)) << log_text();
    EXPECT_FALSE(fs::exists(addons("retail") / "Ostravel"));
    for (const auto& wowType : game.flavours)
        for (const auto& e : fs::directory_iterator(addons(wowType)))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    // The sync: the ticked account's data add-on file follows what the game last wrote.
    const fs::path data = addons("retail") / "CorvaneDB";
    ASSERT_TRUE(log_shows("数据同步已开启", 30s)) << log_text();
    const std::string before =
        varnel::sync::account_data_text(read_file(game.saved_variables("retail", synced)), synced);
    EXPECT_TRUE(
        wait_until([&] { return read_file_or_empty(data / (synced + ".lua")) == before; }, 30s))
        << "the data add-on of " << synced << ":\n"
        << read_file_or_empty(data / (synced + ".lua")) << log_text();

    const std::string written = varnel::sample::simulate_account_logout(game, "retail", synced, 1);
    const std::string after = varnel::sync::account_data_text(written, synced);
    ASSERT_NE(after, before);
    EXPECT_TRUE(
        wait_until([&] { return read_file_or_empty(data / (synced + ".lua")) == after; }, 30s))
        << "the data add-on of " << synced << " after the game's write:\n"
        << read_file_or_empty(data / (synced + ".lua")) << log_text();
    const std::string toc = read_file_or_empty(data / "CorvaneDB.toc");
    EXPECT_NE(toc.find("\n" + synced + ".lua"), std::string::npos) << toc;
    EXPECT_EQ(toc.find(unticked + ".lua"), std::string::npos) << toc;
    EXPECT_FALSE(fs::exists(data / (unticked + ".lua")));
    EXPECT_FALSE(fs::exists(addons("classic") / "CorvaneDB" / (synced + ".lua")));

    // On the add-on page's table, the retail row shows Corvane and VarnelX, the classic row
    // all three in the success colour, and no other row shows more than one such cell (the sync
    // strip's "on" line is one; the footer's status is left out).
    const auto r = x.geometry(window);
    const varnel::test::XSession::Rect page{r.x, r.y + 70, r.width, r.height - 70 - 110};
    std::vector<int> rows;
    EXPECT_TRUE(wait_until(
        [&] {
            rows.clear();
            for (int runs : success_cells(page))
                if (runs > 1) rows.push_back(runs);
            return rows == std::vector<int>{2, 3};
        },
        10s))
        << ::testing::PrintToString(success_cells(page))
        << " success-coloured cells per line, from the top";
    screenshot(window, "wine-addons-page.png");
    tray_menu(*p, tray, 2);
    EXPECT_EQ(p->wait(20s), 0) << log_text();
}

}  // namespace
