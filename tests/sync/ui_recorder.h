#pragma once
// The sync and backup pages for tests: widgets that record their state. Dialogs are recorded by
// support/recording_dialogs.h.

#include <string>
#include <vector>

#include "support/recording_dialogs.h"
#include "sync/sync_backup_view.h"

namespace varnel::test {

class RecordingPage : public sync::SyncBackupView {
  public:
    void set_start_button(std::string_view text, bool enabled) override {
        start_text = text;
        start_enabled = enabled;
    }
    void set_stop_button_enabled(bool enabled) override { stop_enabled = enabled; }
    bool has_backup_frame() const override { return true; }
    void refresh_backups() override { ++refreshes; }

    std::string start_text = "开启同步";
    bool start_enabled = true, stop_enabled = false;
    int refreshes = 0;
};

}  // namespace varnel::test
