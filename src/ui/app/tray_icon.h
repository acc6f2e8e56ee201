#pragma once
// The notification-area icon: image, hover text and the three-entry menu. Interface thread;
// its actions only post work to the application.

#include <filesystem>
#include <functional>
#include <memory>

#include <wx/taskbar.h>

namespace varnel::ui {

struct TrayActions {
    std::function<void()> toggle;
    std::function<void()> restart;
    std::function<void()> quit;
};

class TrayIcon final : public wxTaskBarIcon {
  public:
    TrayIcon(const std::filesystem::path& icon_file, TrayActions actions);

    // False when the desktop has no notification area to put the icon in.
    bool shown() const { return shown_; }

  protected:
    wxMenu* CreatePopupMenu() override;

  private:
    TrayActions actions_;
    bool shown_ = false;
};

}  // namespace varnel::ui
