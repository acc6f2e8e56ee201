// A cloud restore with the real sync controller and watchers: the watchers stop for the
// restore and run again afterwards, the repair pass is armed, the backup list refreshed.

#include <gtest/gtest.h>

#include "cloud/cloud_backup_frame.h"
#include "cloud/cloud_sync_hooks.h"
#include "support/stand_in.h"
#include "sync/listening.h"
#include "sync/sync_backup_frame.h"
#include "sync/sync_fixture.h"
#include "support/test_loop.h"
#include "sync/ui_recorder.h"

namespace varnel::cloud {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct NoView : CloudView {
    void set_panel_visible(bool) override {}
    void set_status(std::string_view) override {}
    void set_buttons(bool, bool) override {}
};

struct Dialogs : CloudDialogs {
    std::vector<std::string> infos, errors;
    void showinfo(std::string_view, std::string_view m) override { infos.emplace_back(m); }
    void showerror(std::string_view, std::string_view m) override { errors.emplace_back(m); }
    bool askyesno(std::string_view, std::string_view) override { return true; }
    void notice(std::string_view) override {}
};

TEST(CloudWithSync, RestoreStopsAndRestartsTheWatchers) {
    test::Game game;
    game.select("ACC1");
    test::write_file(game.source("ACC1"), test::corvane_source(1));
    test::TestLoop loop;
    sync::Listening listening(game.paths, *game.settings);
    test::RecordingDialogs sync_dialogs;
    test::RecordingPage page;
    const fs::path program = game.dir / "program";
    fs::create_directories(program);
    sync::SyncBackupFrame sync(loop, game.paths, *game.settings, listening, sync_dialogs, program);
    sync.set_view(&page);
    sync.start_monitor(false);
    ASSERT_TRUE(sync._sync_enabled);
    ASSERT_EQ(listening.registered_pairs().size(), 1u);

    test::StandInService service;
    const std::string token = service.issue_token();
    NoView view;
    Dialogs dialogs;
    CloudBackupFrame cloud(
        loop, game.paths, view, dialogs, sync_hooks(sync, listening),
        CloudOptions{.enabled = true,
                     .service = service.config(),
                     .version = "2.7.0",
                     .program_folder = program,
                     .backupDir = sync.backupDir(),
                     .token = [&] { return std::optional<std::string>(token); }});
    auto settle = [&] {
        ASSERT_TRUE(loop.run_until([&] { return !cloud.busy() && loop.queued() <= 1; }, 20s));
    };
    loop.run_for(300ms);
    settle();
    cloud.backup_to_cloud();
    settle();
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0];
    const int refreshes = page.refreshes;

    test::write_file(game.source("ACC1"), test::corvane_source(2));
    cloud.restore_from_cloud();
    settle();
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0];
    ASSERT_EQ(dialogs.infos.size(), 1u);
    EXPECT_EQ(dialogs.infos[0], "已成功恢复VarnelX和Corvane配置。");
    EXPECT_EQ(test::read_file(game.source("ACC1")), test::corvane_source(1));
    EXPECT_TRUE(sync._sync_enabled);
    EXPECT_EQ(listening.registered_pairs().size(), 1u);
    EXPECT_TRUE(sync.sync_health_check_armed());
    EXPECT_GT(page.refreshes, refreshes);
    listening.StopListenAll();
}

}  // namespace
}  // namespace varnel::cloud
