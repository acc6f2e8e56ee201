// The texts and colours of the sync and backup indicators, for every flag combination that
// matters.
#include <gtest/gtest.h>

#include "sync/sync_indicators.h"

namespace varnel::sync {
namespace {

TEST(SyncIndicators, FollowTheFlagsAndSettings) {
    struct Case {
        bool enabled, requested;
        const char* colour;
        const char* page;
        const char* strip;
        const char* button;
    } cases[] = {
        {true, true, "green", "●  同步已开启", "●  角色总览同步已开启", "停止同步"},
        {false, true, "orange", "●  正在开启同步…", "●  角色总览同步正在开启…", "停止同步"},
        {false, false, "black", "●  同步未开启", "●  角色总览同步未开启", "开启同步"},
        // Enabled alone still reads as enabled: the watchers' flag decides.
        {true, false, "green", "●  同步已开启", "●  角色总览同步已开启", "停止同步"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        SyncIndicators shown = sync_indicators(c.enabled, c.requested, true, false);
        EXPECT_EQ(shown.sync_colour, c.colour);
        EXPECT_EQ(shown.page_status, c.page);
        EXPECT_EQ(shown.strip_status, c.strip);
        EXPECT_EQ(shown.strip_button, c.button);
        EXPECT_EQ(shown.show_stop_button, std::string(c.button) == "停止同步");
    }
    struct Setting {
        bool auto_sync, auto_backup;
        const char* note;
        const char* backup;
        const char* backup_colour;
    } settings[] = {
        {true, true, "自动同步已启用", "●  自动备份已启用", "green"},
        {false, false, "自动同步未启用", "●  自动备份未启用", "black"},
    };
    for (const auto& s : settings) {
        SyncIndicators shown = sync_indicators(false, false, s.auto_sync, s.auto_backup);
        EXPECT_EQ(shown.auto_sync_note, s.note);
        EXPECT_EQ(shown.backup_status, s.backup);
        EXPECT_EQ(shown.backup_colour, s.backup_colour);
    }
}

}  // namespace
}  // namespace varnel::sync
