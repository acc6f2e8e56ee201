#pragma once
// The footer's update actions as the version controller (VersionFrame) sees them: the
// "检查更新" button, the "发现新版本" text beside it, and the warning line at the bottom of
// the main window. The controller decides every text; interface thread only.

#include <string>

namespace varnel::selfupdate {

class VersionView {
  public:
    virtual ~VersionView() = default;
    virtual void show_check_button(const std::string& text, bool enabled) = 0;
    // "发现新版本" in ACCENT beside the buttons, or nothing.
    virtual void show_update_available(bool shown) = 0;
    // A line in the error colour at the bottom of the main window.
    virtual void show_location_warning(const std::string& text) = 0;
};

}  // namespace varnel::selfupdate
