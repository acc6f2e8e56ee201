#pragma once
// The cloud panel as its controller (CloudBackupFrame) sees it. The panel implements it and
// draws what it is told; interface thread only.

#include <string_view>

namespace varnel::cloud {

class CloudBackupView {
  public:
    virtual ~CloudBackupView() = default;
    virtual void set_panel_visible(bool visible) = 0;
    virtual void set_status(std::string_view text) = 0;
    virtual void set_buttons(bool backup_enabled, bool restore_enabled) = 0;
};

}  // namespace varnel::cloud
