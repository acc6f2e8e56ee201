// The sync page and the backup page of the real tray program (its test build with the widget
// probe), on a private X server with openbox and a tray host, over the sample game installation,
// the game simulator's command line and the stand-in service over HTTPS. What the pages hold is
// read through the probe; input is real pointer input through xdotool.

#include <gtest/gtest.h>

#include <thread>

#include "platform/text.h"
#include "probe/program_probe.h"
#include "sample_install/sample_install.h"
#include "support/child_process.h"
#include "support/program_session.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/x_session.h"
#include "sync/extract.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using varnel::test::ProgramProbe;
using varnel::test::ShownWidget;
using varnel::test::ShownWindow;
using varnel::test::wait_until;

namespace {

class ProgramSyncPages : public ::testing::Test {
  protected:
    void SetUp() override {
        varnel::sample::SampleOptions options;
        options.flavours = {"titan"};
        game = varnel::sample::create_sample_install(session.dir / "game", options);
        session.sign_in_before();
        json config = {
            {"first", false},
            {"auto_sync", true},
            {"auto_backup", false},
            {"auto_corvane", false},
            {"auto_varnelx", false},
            {"auto_ostravel", false},
            {"path", {{"titan", varnel::platform::path_text(game.flavour_dir("titan"))}}},
            {"sync_account", {{"titan", {{"LISI", true}}}}}};
        varnel::test::write_file(session.app() / "config.json", config.dump());
        program = session.start();
    }
    void TearDown() override {
        if (HasFailure() && program)
            std::cerr << varnel::test::program_log(app) << "\n" << session.output();
    }

    static std::vector<ShownWidget> of_kind(const ShownWindow& w, const std::string& kind) {
        std::vector<ShownWidget> found;
        for (const auto& g : w.widgets)
            if (g.kind == kind) found.push_back(g);
        return found;
    }
    void click(const ShownWidget& g) { session.x.click_at(g.centre_x(), g.centre_y()); }
    // Presses the navigation button of a page once the window shows it.
    ShownWindow show(const std::string& button, const std::string& shown_text) {
        const ShownWindow w = probe.window_when([&](const ShownWindow& s) {
            auto b = s.find(button, "Button");
            return b && b->enabled;
        });
        click(*w.find(button, "Button"));
        return probe.window_when(
            [&](const ShownWindow& s) { return s.find(shown_text).has_value(); });
    }
    // Presses "确定" in the message dialog once one shows; its title.
    std::string confirm_dialog() {
        std::string title;
        EXPECT_TRUE(wait_until(
            [&] {
                for (const auto& w : probe.windows()) {
                    auto ok = w.find("确定", "Button");
                    if (!ok || w.title.starts_with(ProgramProbe::kMainTitle)) continue;
                    title = w.title;
                    click(*ok);
                    return true;
                }
                return false;
            },
            20s));
        return title;
    }
    json saved() const {
        json j = json::parse(varnel::test::read_file(app / "config.json"), nullptr, false);
        return j.is_object() ? j : json::object();
    }
    fs::path save_path() const {
        return game.flavour_dir("titan") / "Interface" / "AddOns" / "CorvaneDB";
    }
    std::string read_or_empty(const fs::path& file) const {
        std::error_code ec;
        return fs::exists(file, ec) ? varnel::test::read_file(file) : std::string();
    }

    varnel::test::ProgramSession session{true, true, varnel::test::ProgramSession::Build::probed};
    fs::path app = session.app();
    varnel::sample::SampleInstall game;
    ProgramProbe probe{session.probe_folder()};
    std::unique_ptr<varnel::test::ChildProcess> program;
};

TEST_F(ProgramSyncPages, ATickedAccountIsSyncedAtTheSimulatorsLogoutAndABackupTopsTheList) {
    // The sync page: the time-flavour tab's accounts, one tick box each.
    ShownWindow w = show("角色总览同步", "同步账号");
    w = probe.window_when([](const ShownWindow& s) {
        auto status = s.find("●  同步已开启", "Label");
        return status && of_kind(s, "CheckBox").size() == 3;
    });
    EXPECT_EQ(of_kind(w, "SegmentedSelector").size(), 1u);  // the flavour tabs
    const auto boxes = of_kind(w, "CheckBox");
    // Listed in name order: LISI, ZHANGSAN#1, ZHANGSAN#2.
    click(boxes[1]);
    ASSERT_TRUE(wait_until(
        [&] { return saved()["sync_account"]["titan"].value("ZHANGSAN#1", false); }, 10s))
        << saved().dump();
    ASSERT_TRUE(wait_until(
        [&] {
            return read_or_empty(save_path() / "CorvaneDB.toc").find("\nZHANGSAN#1.lua") !=
                   std::string::npos;
        },
        10s));

    // The game simulator logs the account out; its data file follows the new save.
    int exit_code = -1;
    varnel::test::run_command(std::string("'") + VARNEL_SAMPLE_INSTALL_EXE + "' logout '" +
                                  varnel::platform::path_text(game.root) +
                                  "' titan 'ZHANGSAN#1' --generation 4",
                              &exit_code);
    ASSERT_EQ(exit_code, 0);
    const std::string source = varnel::test::read_file(game.saved_variables("titan", "ZHANGSAN#1"));
    const std::string expected = varnel::sync::account_data_text(source, "ZHANGSAN#1");
    EXPECT_TRUE(
        wait_until([&] { return read_or_empty(save_path() / "ZHANGSAN#1.lua") == expected; }, 10s));

    // The backup page: no snapshot yet, then "立即备份" puts one on top with "最新".
    w = show("WTF备份", "备份记录");
    w = probe.window_when([](const ShownWindow& s) { return s.find("暂无本地备份").has_value(); });
    EXPECT_FALSE(w.find("云端备份")) << "a cloud panel in the shipped build";
    click(*w.find("立即备份", "Button"));
    EXPECT_EQ(confirm_dialog(), "备份完成");
    w = probe.window_when([](const ShownWindow& s) {
        return s.find("最新", "Label").has_value() &&
               s.containing("时光服：LISI、ZHANGSAN#1、ZHANGSAN#2").size() == 1;
    });
    EXPECT_TRUE(w.find("还原", "Button"));
    // No call of the cloud service, ever, in the shipped build.
    for (const auto& r : session.service().requests())
        EXPECT_EQ(r.value("path", "").find("/api.userfile"), std::string::npos) << r.dump();
}

}  // namespace
