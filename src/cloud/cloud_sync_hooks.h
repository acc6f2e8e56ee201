#pragma once
// Binds the cloud restore's sync hooks to the sync controller and its watcher registry.
// Interface thread (the hooks then run where CloudSyncHooks says).

#include "cloud/cloud_backup_frame.h"
#include "sync/listening.h"
#include "sync/sync_backup_frame.h"

namespace varnel::cloud {

CloudSyncHooks sync_hooks(sync::SyncBackupFrame& frame, sync::Listening& listening);

}  // namespace varnel::cloud
