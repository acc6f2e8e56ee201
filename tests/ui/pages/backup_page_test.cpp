// The backup page in the signed-in window, with the real core controller over the sample
// installation: "立即备份" puts the new snapshot on top with "最新", "还原" with "是" puts the
// files back byte for byte while the sync keeps watching, a running game (the game simulator
// started as the game's executable) is warned about first, 300 snapshots are listed while the
// navigation keeps answering, and without the cloud switch there is no cloud panel and no
// cloud request, while a build with the switch on uploads, asks before overwriting the cloud's
// backup and restores it.

#include <ctime>
#include <map>
#include <thread>

#include "addons/flavours.h"
#include "cloud/cloud_backup_frame.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_sync_hooks.h"

#include "support/child_process.h"
#include "sync/extract.h"
#include "sync/local_backups.h"
#include "sync/sync_backup_frame.h"
#include "sync_pages_fixture.h"
#include "ui/overview/wheel_input.h"
#include "ui/pages/cloud_panel.h"
#include "ui/toolkit/scroll_frame.h"

namespace varnel::ui::test {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kAccounts = {"LISI", "ZHANGSAN#1", "ZHANGSAN#2"};
const std::vector<std::string> kFiles = {"VarnelX.lua", "Corvane.lua"};

using BackupPageTest = SyncPagesTest;

class BackupFiles : public BackupPageTest {
  protected:
    fs::path backups() const { return program_folder / "Varnel_Backups"; }
    // A snapshot written by hand: every account's two files with this text.
    void snapshot(const std::string& name, const std::string& text) {
        for (const auto& a : kAccounts)
            for (const auto& f : kFiles)
                varnel::test::write_file(backups() / name / "titan" / a / f, text + a + f);
    }
    std::string live(const std::string& account, const std::string& file) const {
        return varnel::test::read_file(game.saved_variables("titan", account, file));
    }
    std::string data_file(const std::string& account) const {
        std::error_code ec;
        const fs::path file = save_path() / (account + ".lua");
        if (!fs::exists(file, ec)) return {};
        return varnel::test::read_file(file);
    }
    // Waits until the list stands still with `rows` rows.
    bool listed(std::size_t rows) {
        return pump_until(
            [&] { return !backup_page().listing().busy() && backup_page().rows() == rows; }, 20000);
    }
};

TEST_F(BackupFiles, BackupNowPutsTheNewSnapshotOnTopAndRestoreBringsItBackWhileSyncWatches) {
    Start s;
    s.ticked = {"LISI", "ZHANGSAN#1"};
    start(s);
    snapshot("20250101_120000", "older ");
    ASSERT_TRUE(core->listening().wait_idle(5000ms));
    open(shell::PageKey::backups);
    ASSERT_TRUE(listed(1));
    EXPECT_NE(backup_page().badge(0), nullptr);

    answer({"ok"});
    click(backup_page().backup_button());  // "立即备份"
    ASSERT_TRUE(dialogs_answered());
    EXPECT_EQ(dialog_titles(), std::vector<std::string>{"备份完成"});
    ASSERT_TRUE(listed(2));
    const std::string name = backup_page().row_name(0);
    EXPECT_NE(name, "20250101_120000");
    EXPECT_EQ(backup_page().row_name(1), "20250101_120000");
    ASSERT_NE(backup_page().badge(0), nullptr);
    EXPECT_EQ(backup_page().badge(0)->text().utf8_string(), "最新");
    EXPECT_TRUE(backup_page().badge(0)->IsShownOnScreen());
    EXPECT_EQ(backup_page().badge(1), nullptr);
    // Each row: its time as shown and what the snapshot holds.
    EXPECT_EQ(backup_page().time_cell(1)->text().utf8_string(), "2025-01-01 12:00:00");
    EXPECT_EQ(backup_page().contents_cell(0)->text().utf8_string(),
              "时光服：LISI、ZHANGSAN#1、ZHANGSAN#2");
    shot(frame, "backup-page");

    // What the snapshot holds, then the game changes the live files.
    std::map<std::string, std::string> kept;
    for (const auto& a : kAccounts)
        for (const auto& f : kFiles) {
            kept[a + "/" + f] = live(a, f);
            ASSERT_EQ(varnel::test::read_file(backups() / name / "titan" / a / f),
                      kept[a + "/" + f]);
        }
    const std::string changed = sample::simulate_account_logout(game, "titan", "LISI", 5);
    ASSERT_TRUE(pump_until(
        [&] { return data_file("LISI") == sync::account_data_text(changed, "LISI"); }, 10000));
    varnel::test::write_file(game.saved_variables("titan", "ZHANGSAN#2", "VarnelX.lua"), "broken");

    answer({"yes", "ok"});
    click(backup_page().restore_button(0));
    ASSERT_TRUE(dialogs_answered());
    EXPECT_EQ(dialog_titles(),
              (std::vector<std::string>{"备份完成", "确认还原配置文件", "还原完成"}));
    for (const auto& a : kAccounts)
        for (const auto& f : kFiles) EXPECT_EQ(live(a, f), kept[a + "/" + f]) << a << "/" << f;
    EXPECT_TRUE(core->sync()->_sync_enabled);
    EXPECT_EQ(sync_page().status()->text().utf8_string(), "●  同步已开启");

    // The watchers run on: the restored file is synced, and so is the game's next save.
    const std::string restored = kept["LISI/Corvane.lua"];
    EXPECT_TRUE(pump_until(
        [&] { return data_file("LISI") == sync::account_data_text(restored, "LISI"); }, 10000));
    const std::string next = sample::simulate_account_logout(game, "titan", "LISI", 6);
    EXPECT_TRUE(pump_until(
        [&] { return data_file("LISI") == sync::account_data_text(next, "LISI"); }, 10000));
}

TEST_F(BackupFiles, ARunningGameIsWarnedAboutBeforeTheRestore) {
    Start s;
    s.ticked = {"LISI"};
    start(s);
    // The game simulator, started as the game's own executable of the installation.
    const fs::path exe =
        game.flavour_dir("titan") / std::string(addons::game_executable_name("titan"));
    fs::remove(exe);
    fs::copy_file(VARNEL_SAMPLE_INSTALL_EXE, exe);
    varnel::test::ChildProcess simulator(
        exe, {"play", platform::path_text(game.root), "--interval-ms", "600000"});
    ASSERT_TRUE(varnel::test::wait_until([&] { return simulator.running(); }, 5s));
    snapshot("20250101_120000", "older ");
    open(shell::PageKey::backups);
    ASSERT_TRUE(listed(1));
    const std::string before = live("LISI", "Corvane.lua");

    struct Case {
        std::vector<std::string> answers;
        std::vector<std::string> titles;
        bool restored;
    };
    const Case cases[] = {
        {{"no"}, {"魔兽世界正在运行"}, false},
        {{"yes", "no"}, {"魔兽世界正在运行", "确认还原配置文件"}, false},
        {{"yes", "yes", "ok"}, {"魔兽世界正在运行", "确认还原配置文件", "还原完成"}, true},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        answer(c.answers);
        click(backup_page().restore_button(0));
        ASSERT_TRUE(dialogs_answered());
        EXPECT_EQ(dialog_titles(), c.titles);
        EXPECT_NE(dialogs.front().message.find("时光服"), std::string::npos)
            << dialogs.front().message;
        EXPECT_EQ(live("LISI", "Corvane.lua"), c.restored ? "older LISICorvane.lua" : before);
    }
    simulator.terminate();
}

TEST_F(BackupFiles, ThreeHundredSnapshotsAreListedWhileTheNavigationKeepsAnswering) {
    Start s;
    start(s);
    // 300 snapshots, one a day, plus names that are no snapshots.
    std::vector<std::string> names;
    for (int day = 0; day < 300; ++day) {
        std::tm t{};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 0;
        t.tm_mday = 1 + day;
        t.tm_hour = 12;
        std::mktime(&t);
        names.push_back(sync::snapshot_name(t));
        fs::create_directories(backups() / names.back() / "titan" / "LISI");
        varnel::test::write_file(backups() / names.back() / "titan" / "LISI" / "Corvane.lua", "x");
    }
    fs::create_directories(backups() / "2024010_12000");
    varnel::test::write_file(backups() / "20240102_120000x", "a file");

    open(shell::PageKey::backups);
    ASSERT_TRUE(pump_until([&] { return backup_page().rows() >= 3; }, 10000));
    // While the rows are still being made, the navigation answers a click.
    click(shell().navigation()->button(std::string(shell::page_key(shell::PageKey::settings))));
    ASSERT_TRUE(
        pump_until([&] { return shell().pages()->current() == shell::PageKey::settings; }, 5000));
    EXPECT_LT(backup_page().rows(), 300u) << "the list was complete before the click was seen";
    open(shell::PageKey::backups);
    ASSERT_TRUE(listed(300));
    EXPECT_EQ(backup_page().row_name(0), names.back());
    EXPECT_EQ(backup_page().row_name(299), names.front());
    EXPECT_EQ(backup_page().contents_cell(299)->text().utf8_string(), "时光服：LISI（仅 Corvane）");
    EXPECT_NE(backup_page().badge(0), nullptr);
    for (std::size_t i = 1; i < 300; ++i) ASSERT_EQ(backup_page().badge(i), nullptr) << i;

    // The wheel scrolls the list; the page stays responsive to it.
    AutoHidingScrollableFrame* list = backup_page().list();
    ASSERT_TRUE(list->bar_shown());
    move_pointer(centre(list));
    ASSERT_TRUE(pump_until([&] {
        wheel_down();
        pump(20);
        return list->scroll_offset() > 0;
    }));
    list->scroll_to(list->content_height());
    pump(200);
    const wxRect visible = list->GetScreenRect();
    const wxRect last = backup_page().restore_button(299)->GetScreenRect();
    EXPECT_TRUE(visible.Contains(last))
        << last.y << " outside " << visible.y << "+" << visible.height;
    shot(frame, "backup-page-300");
}

TEST_F(BackupFiles, WithoutBackupsOrCloudSwitchTheListIsEmptyAndNoCloudRequestIsMade) {
    Start s;
    s.ticked = {"LISI"};
    start(s);
    open(shell::PageKey::backups);
    ASSERT_TRUE(listed(0));
    EXPECT_TRUE(backup_page().no_backups()->IsShownOnScreen());
    // The scan made no backup folder; "打开备份目录" makes it and opens it.
    EXPECT_FALSE(fs::exists(backups()));
    click(backup_page().open_button());
    ASSERT_TRUE(pump_until([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.back(), backups());
    EXPECT_TRUE(fs::is_directory(backups()));
    // The panel's fetch would have gone out 200 ms after the start.
    pump(1500);
    EXPECT_EQ(shell().cloud_panel(), nullptr);
    for (const auto& r : service.requests())
        EXPECT_EQ(r.value("path", "").find(cloud::API_PREFIX), std::string::npos) << r.dump();
    shot(frame, "backup-page-empty");
}

TEST_F(BackupFiles, WithTheCloudSwitchedOnThePanelUploadsAsksBeforeOverwritingAndRestores) {
    Start s;
    s.ticked = {"LISI"};
    start(s);
    // The cloud panel of a build with the switch on, over the stand-in service.
    std::unique_ptr<cloud::CloudBackupFrame> cloud;
    shell::CloudPageInput input;
    input.backup_to_cloud = [&] { cloud->backup_to_cloud(); };
    input.restore_from_cloud = [&] { cloud->restore_from_cloud(); };
    auto* panel = new CloudPanel(&backup_page(), input);
    backup_page().set_cloud_panel(panel);
    cloud::CloudOptions options;
    options.enabled = true;
    options.service = service.config();
    options.version = "2.7.0";
    options.program_folder = program_folder;
    options.backupDir = backups();
    options.token = [this] { return session.token(); };
    cloud = std::make_unique<cloud::CloudBackupFrame>(
        *panel, core->dialogs(), window->dispatcher(),
        cloud::sync_hooks(*core->sync(), core->listening()), core->path_table(), options);
    cloud->activate();
    open(shell::PageKey::backups);
    auto status = [&] { return panel->status()->text().utf8_string(); };
    auto requests = [&](const std::string& path) {
        int n = 0;
        for (const auto& r : service.requests())
            if (r.value("path", "") == std::string(cloud::API_PREFIX) + path) ++n;
        return n;
    };
    ASSERT_TRUE(pump_until([&] { return status() == "最近备份：暂无云端备份"; }, 10000))
        << status();
    EXPECT_TRUE(panel->IsShownOnScreen());
    EXPECT_FALSE(panel->restore_button()->IsEnabled());

    // The first upload asks nothing.
    std::map<std::string, std::string> uploaded;
    for (const auto& a : kAccounts)
        for (const auto& f : kFiles) uploaded[a + "/" + f] = live(a, f);
    click(panel->backup_button());
    ASSERT_TRUE(pump_until([&] { return requests("/confirm") == 1 && !cloud->busy(); }, 20000));
    EXPECT_TRUE(pump_until([&] { return status().rfind("最近备份：20", 0) == 0; })) << status();
    EXPECT_NE(status_text().find("VarnelX和Corvane配置已成功备份到云端"), std::string::npos)
        << status_text();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(panel->restore_button()->IsEnabled());
    shot(frame, "backup-page-cloud");

    // The second asks first; "否" sends nothing more.
    const int signs = requests("/sign");
    answer({"no"});
    click(panel->backup_button());
    ASSERT_TRUE(dialogs_answered());
    ASSERT_TRUE(pump_until([&] { return !cloud->busy(); }, 10000));
    pump(300);
    EXPECT_EQ(dialog_titles(), std::vector<std::string>{"确认覆盖云端备份"});
    EXPECT_EQ(requests("/sign"), signs);
    EXPECT_EQ(requests("/confirm"), 1);

    // The restore puts the uploaded files back over the changed ones.
    for (const auto& a : kAccounts)
        varnel::test::write_file(game.saved_variables("titan", a, "Corvane.lua"), "changed " + a);
    dialogs.clear();
    answer({"yes", "ok"});
    click(panel->restore_button());
    ASSERT_TRUE(dialogs_answered(30000));
    EXPECT_EQ(dialog_titles(), (std::vector<std::string>{"确认从云端恢复", "云端恢复完成"}));
    EXPECT_EQ(dialogs.back().message, "已成功恢复VarnelX和Corvane配置。");
    for (const auto& a : kAccounts)
        for (const auto& f : kFiles) EXPECT_EQ(live(a, f), uploaded[a + "/" + f]) << a << "/" << f;
    EXPECT_TRUE(core->sync()->_sync_enabled);
    cloud.reset();
}

}  // namespace
}  // namespace varnel::ui::test
