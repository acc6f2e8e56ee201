// The cloud controller with the feature switched on, against the stand-in service and real
// game folders: upload and restore end to end, the rollback, the operation frame's rules.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>

#include "cloud/cloud_backup_frame.h"
#include "support/recording_dialogs.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"
#include "sync/local_backups.h"

namespace varnel::cloud {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::TempDir;
using test::write_file;

struct RecordingView : CloudBackupView {
    bool visible = false;
    std::vector<std::string> statuses;
    bool backup_enabled = false, restore_enabled = false;
    void set_panel_visible(bool v) override { visible = v; }
    void set_status(std::string_view text) override { statuses.emplace_back(text); }
    void set_buttons(bool b, bool r) override { backup_enabled = b, restore_enabled = r; }
};

using Texts = std::pair<std::string, std::string>;

struct CloudFixture {
    TempDir dir;
    test::StandInService service;
    test::TestLoop loop;
    addons::PathTable paths;
    RecordingView view;
    test::RecordingDialogs dialogs;
    std::atomic<bool> sync_enabled{true}, sync_requested{true}, listen_fails{false};
    std::atomic<int> listens{0}, stops{0}, repairs{0}, list_refreshes{0}, turns{0};
    std::mutex files;  // the files turn of local backups and restores
    std::string token = service.issue_token();
    fs::path wtf = dir / "game" / "_retail_" / "WTF" / "Account";
    fs::path program = dir / "program";
    std::unique_ptr<CloudBackupFrame> frame;

    explicit CloudFixture(bool enabled = true, const json& scenario = json()) {
        if (!scenario.is_null()) service.set_scenario(scenario);
        fs::create_directories(wtf);
        fs::create_directories(program);
        paths.set("retail",
                  addons::PathRecord{dir / "game/_retail_/Interface/AddOns",
                                     dir / "game/_retail_/Interface/AddOns/CorvaneDB", wtf});
        CloudSyncHooks hooks{
            .sync_enabled = [this] { return sync_enabled.load(); },
            .set_sync_enabled = [this](bool v) { sync_enabled = v; },
            .sync_requested = [this] { return sync_requested.load(); },
            .stop_listen_all = [this] { ++stops; },
            .listen_all =
                [this] {
                    ++listens;
                    if (listen_fails) throw std::runtime_error("watcher failed");
                },
            .arm_repair = [this] { ++repairs; },
            .refresh_backup_list = [this] { ++list_refreshes; },
            .files_turn =
                [this] {
                    ++turns;
                    return std::unique_lock(files);
                },
        };
        frame = std::make_unique<CloudBackupFrame>(
            view, dialogs, loop, std::move(hooks), paths,
            CloudOptions{.enabled = enabled,
                         .service = service.config(),
                         .version = "2.7.0",
                         .program_folder = program,
                         .backupDir = program / "Varnel_Backups",
                         .maxBackup = 30,
                         .token = [this] { return std::optional<std::string>(token); }});
    }
    ~CloudFixture() { frame.reset(); }

    fs::path saved(const std::string& account, const std::string& file) {
        return wtf / account / "SavedVariables" / file;
    }
    void settle() {
        ASSERT_TRUE(loop.run_until([&] { return !frame->busy() && loop.queued() == 0; }, 20s));
    }
    int count(const std::string& path_or_host) {
        int n = 0;
        for (const auto& r : service.requests())
            if (r["path"] == path_or_host || r["host"] == path_or_host) ++n;
        return n;
    }
    std::vector<std::string> snapshots() {
        std::vector<std::string> names;
        if (!fs::exists(program / "Varnel_Backups")) return names;
        for (const auto& e : fs::directory_iterator(program / "Varnel_Backups"))
            names.push_back(e.path().filename().string());
        return names;
    }
    bool work_folders_left() {
        for (const auto& e : fs::directory_iterator(program))
            if (e.path().filename().string().rfind(".cloud_", 0) == 0) return true;
        return false;
    }
    void upload() {
        frame->backup_to_cloud();
        settle();
        ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].second;
        ASSERT_EQ(dialogs.notices.back(), "VarnelX和Corvane配置已成功备份到云端");
        EXPECT_EQ(dialogs.notice_colors.back(), NoticeColor::green);
    }
};

TEST(CloudBackupFrame, SizesAreShownInTheLargestUnit) {
    const std::pair<std::uint64_t, const char*> cases[] = {{0, "0B"},
                                                           {512, "512B"},
                                                           {1023, "1023B"},
                                                           {1024, "1.0KB"},
                                                           {1536, "1.5KB"},
                                                           {1048576, "1.0MB"},
                                                           {104857600, "100.0MB"},
                                                           {1073741824, "1.0GB"},
                                                           {5497558138880, "5120.0GB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(CloudBackupFrame::_format_size(bytes), text);
}

TEST(CloudBackupFrame, SwitchedOffItShowsNothingAndCallsNothing) {
    CloudFixture f(false);
    EXPECT_FALSE(f.view.visible);
    f.frame->activate();
    EXPECT_FALSE(f.view.visible);
    f.frame->refresh_latest();
    f.frame->backup_to_cloud();
    f.frame->restore_from_cloud();
    EXPECT_FALSE(f.frame->busy());
    f.loop.run_for(300ms);
    EXPECT_TRUE(f.service.requests().empty());
    EXPECT_FALSE(f.view.backup_enabled);
}

TEST(CloudBackupFrame, UploadEndToEndAsksOnlyWhenABackupExists) {
    CloudFixture f;
    write_file(f.saved("ACC1", "Corvane.lua"), "CorvaneDB = {1}");
    write_file(f.saved("ACC1", "VarnelX.lua"), "VarnelXDB = {1}");
    write_file(f.saved("ACC2", "Corvane.lua"), "CorvaneDB = {2}");
    EXPECT_TRUE(f.view.visible);
    f.settle();
    EXPECT_EQ(f.view.statuses.back(), "最近备份：暂无云端备份");
    EXPECT_TRUE(f.view.backup_enabled);
    EXPECT_FALSE(f.view.restore_enabled);

    f.upload();
    EXPECT_TRUE(f.dialogs.questions.empty());
    EXPECT_EQ(f.snapshots().size(), 1u);
    EXPECT_FALSE(f.work_folders_left());
    EXPECT_EQ(f.list_refreshes.load(), 1);
    ASSERT_TRUE(f.frame->latest());
    EXPECT_EQ(f.view.statuses.back().rfind("最近备份：", 0), 0u);
    EXPECT_NE(std::find(f.view.statuses.begin(), f.view.statuses.end(), "正在压缩配置..."),
              f.view.statuses.end());
    EXPECT_TRUE(f.view.restore_enabled);
    EXPECT_EQ(f.count("upload.localhost"), 1);

    f.dialogs.answers = {false};
    f.frame->backup_to_cloud();
    f.settle();
    ASSERT_EQ(f.dialogs.questions.size(), 1u);
    EXPECT_EQ(f.dialogs.questions[0].first, "确认覆盖云端备份");
    EXPECT_EQ(f.dialogs.questions[0].second,
              "云端仅保留最近一次备份。\n\n本次备份会覆盖原云端备份，是否继续？");
    EXPECT_EQ(f.snapshots().size(), 1u);
    EXPECT_EQ(f.count("upload.localhost"), 1);
    EXPECT_TRUE(f.view.backup_enabled);
}

TEST(CloudBackupFrame, UploadWithoutFilesOrAboveTheLimitFails) {
    {
        CloudFixture f;
        f.settle();
        f.frame->backup_to_cloud();
        f.settle();
        ASSERT_EQ(f.dialogs.errors.size(), 1u);
        EXPECT_EQ(f.dialogs.errors[0],
                  (Texts("云端配置操作失败", "没有找到可备份的VarnelX或Corvane配置文件")));
        EXPECT_EQ(f.view.statuses.back(), "云端操作失败，请稍后重试");
    }
    {
        CloudFixture f(
            true, {{"cloud",
                    {{"types", {{{"name", "game_ac_bak"}, {"exts", "zip"}, {"maxsize", 10}}}}}}});
        write_file(f.saved("ACC1", "Corvane.lua"), "CorvaneDB = {1}");
        f.settle();
        f.frame->backup_to_cloud();
        f.settle();
        ASSERT_EQ(f.dialogs.errors.size(), 1u);
        EXPECT_EQ(f.dialogs.errors[0].second, "云端备份超过服务器允许的文件大小");
        EXPECT_EQ(f.count("/addons/vip/api.userfile/sign"), 0);
        EXPECT_EQ(f.count("upload.localhost"), 0);
        EXPECT_EQ(f.snapshots().size(), 1u);  // the safety snapshot stays
        EXPECT_FALSE(f.work_folders_left());
    }
}

TEST(CloudBackupFrame, MissingTokenFailsTheOperationOnTheWorker) {
    CloudFixture f;
    f.settle();
    f.token.clear();
    f.frame->backup_to_cloud();
    f.settle();
    ASSERT_EQ(f.dialogs.errors.size(), 1u);
    EXPECT_EQ(f.dialogs.errors[0].second, "服务器返回的登录令牌无效");
    EXPECT_EQ(f.count("/addons/vip/api.userfile/latest"), 1);  // only the first refresh
}

TEST(CloudBackupFrame, RestoreEndToEndRestartsTheSync) {
    CloudFixture f;
    write_file(f.saved("ACC1", "Corvane.lua"), "CorvaneDB = {1}");
    write_file(f.saved("ACC1", "VarnelX.lua"), "VarnelXDB = {1}");
    f.settle();
    f.upload();
    write_file(f.saved("ACC1", "Corvane.lua"), "changed");
    fs::remove(f.saved("ACC1", "VarnelX.lua"));

    f.frame->restore_from_cloud();
    f.settle();
    ASSERT_TRUE(f.dialogs.errors.empty()) << f.dialogs.errors[0].second;
    ASSERT_EQ(f.dialogs.questions.size(), 1u);
    EXPECT_EQ(f.dialogs.questions[0].first, "确认从云端恢复");
    EXPECT_EQ(f.dialogs.questions[0].second.rfind("还原前请退出魔兽世界！\n\n云端备份时间：", 0),
              0u);
    ASSERT_EQ(f.dialogs.infos.size(), 1u);
    EXPECT_EQ(f.dialogs.infos[0], (Texts("云端恢复完成", "已成功恢复VarnelX和Corvane配置。")));
    EXPECT_EQ(read_file(f.saved("ACC1", "Corvane.lua")), "CorvaneDB = {1}");
    EXPECT_EQ(read_file(f.saved("ACC1", "VarnelX.lua")), "VarnelXDB = {1}");
    EXPECT_EQ(f.snapshots().size(), 2u);  // the safety snapshot before the restore
    EXPECT_EQ(f.stops.load(), 1);
    EXPECT_EQ(f.listens.load(), 1);
    EXPECT_TRUE(f.sync_enabled);
    EXPECT_EQ(f.repairs.load(), 1);
    EXPECT_FALSE(f.work_folders_left());
}

TEST(CloudBackupFrame, RestoreWaitsForTheFilesTurnOfLocalBackupsAndRestores) {
    CloudFixture f;
    write_file(f.saved("ACC1", "Corvane.lua"), "CorvaneDB = {1}");
    f.settle();
    f.upload();
    write_file(f.saved("ACC1", "Corvane.lua"), "changed");
    const auto snapshots = f.snapshots().size();

    std::unique_lock held(f.files);  // a local backup or restore has the files
    f.frame->restore_from_cloud();
    ASSERT_TRUE(f.loop.run_until([&] { return f.turns.load() == 1; }, 20s));
    // Waiting for its turn: no safety snapshot, no watcher stopped, nothing written.
    EXPECT_EQ(f.snapshots().size(), snapshots);
    EXPECT_EQ(f.stops.load(), 0);
    EXPECT_EQ(read_file(f.saved("ACC1", "Corvane.lua")), "changed");
    EXPECT_TRUE(f.frame->busy());

    held.unlock();
    f.settle();
    ASSERT_TRUE(f.dialogs.errors.empty()) << f.dialogs.errors[0].second;
    EXPECT_EQ(read_file(f.saved("ACC1", "Corvane.lua")), "CorvaneDB = {1}");
    EXPECT_EQ(f.listens.load(), 1);
}

TEST(CloudBackupFrame, RestoreFailingOnTheSecondFilePutsTheFirstBack) {
    for (const bool first_existed : {true, false}) {
        SCOPED_TRACE(first_existed);
        CloudFixture f;
        write_file(f.saved("ACC1", "VarnelX.lua"), "VarnelXDB = {cloud}");
        write_file(f.saved("ACC1", "Corvane.lua"), "CorvaneDB = {cloud}");
        f.settle();
        f.upload();
        // VarnelX.lua is restored first; Corvane.lua cannot be replaced (a folder stands there).
        if (first_existed)
            write_file(f.saved("ACC1", "VarnelX.lua"), "VarnelXDB = {local}");
        else
            fs::remove(f.saved("ACC1", "VarnelX.lua"));
        fs::remove(f.saved("ACC1", "Corvane.lua"));
        write_file(f.saved("ACC1", "Corvane.lua") / "blocker", "x");

        f.frame->restore_from_cloud();
        f.settle();
        ASSERT_EQ(f.dialogs.errors.size(), 1u);
        EXPECT_EQ(f.dialogs.errors[0].first, "云端配置操作失败");
        if (first_existed)
            EXPECT_EQ(read_file(f.saved("ACC1", "VarnelX.lua")), "VarnelXDB = {local}");
        else
            EXPECT_FALSE(fs::exists(f.saved("ACC1", "VarnelX.lua")));
        EXPECT_EQ(f.listens.load(), 1);  // the watchers run again after a failure too
        EXPECT_TRUE(f.sync_enabled);
        EXPECT_FALSE(f.work_folders_left());
    }
}

TEST(CloudBackupFrame, RestoreOfOtherAccountsFailsBeforeAnySnapshotOrWrite) {
    CloudFixture f;
    write_file(f.saved("ACC1", "Corvane.lua"), "CorvaneDB = {1}");
    f.settle();
    f.upload();
    fs::rename(f.wtf / "ACC1", f.wtf / "ACC9");
    f.frame->restore_from_cloud();
    f.settle();
    ASSERT_EQ(f.dialogs.errors.size(), 1u);
    EXPECT_EQ(f.dialogs.errors[0].second, "云端备份中没有与当前魔兽路径匹配的账号");
    EXPECT_EQ(f.snapshots().size(), 1u);
    EXPECT_EQ(f.stops.load(), 0);
    EXPECT_FALSE(fs::exists(f.wtf / "ACC1"));
}

TEST(CloudBackupFrame, RestoreSyncRulesAndNoBackup) {
    {
        CloudFixture f;
        f.settle();
        f.frame->restore_from_cloud();
        f.settle();
        ASSERT_EQ(f.dialogs.infos.size(), 1u);
        EXPECT_EQ(f.dialogs.infos[0], (Texts("没有云端备份", "当前账号没有可恢复的云端备份。")));
        EXPECT_TRUE(f.dialogs.questions.empty());
    }
    for (const bool sync_on : {true, false}) {
        CloudFixture f;
        write_file(f.saved("ACC1", "Corvane.lua"), "CorvaneDB = {1}");
        f.settle();
        f.upload();
        f.sync_enabled = sync_on;
        f.listen_fails = true;
        f.frame->restore_from_cloud();
        f.settle();
        ASSERT_EQ(f.dialogs.infos.size(), 1u);
        EXPECT_EQ(f.dialogs.infos[0].second,
                  sync_on ? "已成功恢复VarnelX和Corvane配置。\n\n"
                            "账号同步监听未能自动恢复，请返回主界面手动开启同步。"
                          : "已成功恢复VarnelX和Corvane配置。");
        EXPECT_EQ(f.listens.load(), sync_on ? 1 : 0);
        EXPECT_FALSE(f.sync_enabled);
        EXPECT_EQ(f.repairs.load(), 0);
    }
}

TEST(CloudBackupFrame, OneOperationAtATimeAndDeactivateDropsResults) {
    CloudFixture f;
    write_file(f.saved("ACC1", "Corvane.lua"), "CorvaneDB = {1}");
    f.settle();
    f.service.inject_fault({{"path", "/addons/vip/api.userfile/latest"}, {"delay_ms", 300}});
    f.frame->refresh_latest();
    EXPECT_TRUE(f.frame->busy());
    EXPECT_FALSE(f.view.backup_enabled);
    f.frame->backup_to_cloud();  // a click during an operation does nothing
    f.settle();
    EXPECT_EQ(f.count("/addons/vip/api.userfile/latest"), 2);
    EXPECT_EQ(f.count("/addons/vip/api.userfile/sign"), 0);

    f.service.inject_fault({{"path", "/addons/vip/api.userfile/latest"}, {"delay_ms", 300}});
    f.frame->backup_to_cloud();
    const std::size_t shown = f.view.statuses.size();
    f.frame->deactivate();
    f.loop.run_for(600ms);
    f.settle();
    EXPECT_EQ(f.view.statuses.size(), shown);
    EXPECT_EQ(f.count("/addons/vip/api.userfile/sign"), 0);
    EXPECT_FALSE(f.frame->latest());
    EXPECT_FALSE(f.view.backup_enabled);

    f.frame->activate();  // fetches the latest record again
    f.settle();
    EXPECT_EQ(f.view.statuses.back(), "最近备份：暂无云端备份");
    EXPECT_TRUE(f.view.backup_enabled);
}

}  // namespace
}  // namespace varnel::cloud
