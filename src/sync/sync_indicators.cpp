#include "sync/sync_indicators.h"

namespace varnel::sync {

SyncIndicators sync_indicators(bool sync_enabled, bool sync_requested, bool auto_sync,
                               bool auto_backup) {
    SyncIndicators shown;
    std::string state;
    if (sync_enabled) {
        state = "同步已开启";
        shown.sync_colour = "green";
    } else if (sync_requested) {
        state = "正在开启同步…";
        shown.sync_colour = "orange";
    } else {
        state = "同步未开启";
        shown.sync_colour = "black";
    }
    shown.page_status = "●  " + state;
    shown.strip_status =
        (sync_requested && !sync_enabled) ? "●  角色总览同步正在开启…" : "●  角色总览" + state;
    const bool running = sync_enabled || sync_requested;
    shown.strip_button = running ? "停止同步" : "开启同步";
    shown.show_stop_button = running;
    shown.auto_sync_note = auto_sync ? "自动同步已启用" : "自动同步未启用";
    shown.backup_status = auto_backup ? "●  自动备份已启用" : "●  自动备份未启用";
    shown.backup_colour = auto_backup ? "green" : "black";
    return shown;
}

}  // namespace varnel::sync
