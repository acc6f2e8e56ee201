#pragma once
// What the 250 ms status refresh shows for the sync and the backups: the texts and colours of
// the sync page, the add-on page's summary strip and the backup page, decided from the sync
// flags and two settings, colours as the legacy colour words (shell::tone_of maps them). Pure;
// any thread.

#include <string>

namespace varnel::sync {

struct SyncIndicators {
    std::string sync_colour = "black";  // colour word: "green", "orange", "black"
    std::string page_status;            // the sync page: "●  同步已开启" ...
    std::string strip_status;           // the summary strip: "●  角色总览同步已开启" ...
    std::string strip_button;           // "停止同步" / "开启同步"
    bool show_stop_button = false;      // the sync page shows exactly one of its two buttons
    std::string auto_sync_note;         // "自动同步已启用" / "自动同步未启用"
    std::string backup_status;  // "●  自动备份已启用" / "●  自动备份未启用"
    std::string backup_colour = "black";
    friend bool operator==(const SyncIndicators&, const SyncIndicators&) = default;
};

SyncIndicators sync_indicators(bool sync_enabled, bool sync_requested, bool auto_sync,
                               bool auto_backup);

}  // namespace varnel::sync
