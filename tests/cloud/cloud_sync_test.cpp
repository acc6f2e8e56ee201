// A cloud restore with the real sync controller and watchers: the watchers stop for the
// restore and run again afterwards, the repair pass is armed, the backup list refreshed.

#include <gtest/gtest.h>

#include "cloud/cloud_backup_frame.h"
#include "cloud/cloud_sync_hooks.h"
#include "support/stand_in.h"
#include "support/test_loop.h"
#include "sync/listening.h"
#include "sync/sync_backup_frame.h"
#include "sync/sync_fixture.h"
#include "sync/ui_recorder.h"

namespace varnel::cloud {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct NoView : CloudBackupView {
    void set_panel_visible(bool) override {}
    void set_status(std::string_view) override {}
    void set_buttons(bool, bool) override {}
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
    sync::SyncBackupFrame sync(page, sync_dialogs, loop, game.paths, *game.settings, listening,
                               program);
    sync.start_monitor(false);
    ASSERT_TRUE(sync._sync_enabled);
    ASSERT_EQ(listening.registered_pairs().size(), 1u);

    test::StandInService service;
    const std::string token = service.issue_token();
    NoView view;
    test::RecordingDialogs dialogs;
    CloudBackupFrame cloud(
        view, dialogs, loop, sync_hooks(sync, listening), game.paths,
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
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].second;
    const int refreshes = page.refreshes;

    test::write_file(game.source("ACC1"), test::corvane_source(2));
    cloud.restore_from_cloud();
    settle();
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].second;
    ASSERT_EQ(dialogs.infos.size(), 1u);
    EXPECT_EQ(dialogs.infos[0].second, "已成功恢复VarnelX和Corvane配置。");
    EXPECT_EQ(test::read_file(game.source("ACC1")), test::corvane_source(1));
    EXPECT_TRUE(sync._sync_enabled);
    EXPECT_EQ(listening.registered_pairs().size(), 1u);
    EXPECT_TRUE(sync.sync_health_check_armed());
    EXPECT_GT(page.refreshes, refreshes);
    listening.StopListenAll();
}

}  // namespace
}  // namespace varnel::cloud
