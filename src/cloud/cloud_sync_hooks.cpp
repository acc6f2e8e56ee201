#include "cloud/cloud_sync_hooks.h"

namespace varnel::cloud {

CloudSyncHooks sync_hooks(sync::SyncBackupFrame& frame, sync::Listening& listening) {
    return CloudSyncHooks{
        .sync_enabled = [&frame] { return frame._sync_enabled.load(); },
        .set_sync_enabled = [&frame](bool on) { frame._sync_enabled = on; },
        .sync_requested = [&frame] { return frame._sync_requested.load(); },
        .stop_listen_all = [&listening] { listening.StopListenAll(); },
        .listen_all = [&listening] { listening.ListenAll(); },
        .arm_repair = [&frame] { frame._schedule_sync_health_check(); },
        .refresh_backup_list = [&frame] { frame.refresh_backup_list(); },
        .files_turn = [&frame] { return frame.files_turn(); },
    };
}

}  // namespace varnel::cloud
