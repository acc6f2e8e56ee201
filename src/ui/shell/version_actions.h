#pragma once
// The footer's update actions: the primary button "检查更新" at the right end, "发现新版本"
// beside the buttons when there is one, and the program-location warning as a line in the
// error colour at the bottom of the window. Interface thread only.

#include "selfupdate/version_view.h"
#include "shell/shell_builder.h"

class wxWindow;

namespace varnel::ui {

class Button;
class Footer;
class Label;

class VersionActions final : public selfupdate::VersionView {
  public:
    // `warning_parent` holds the warning line (hidden until there is one).
    VersionActions(Footer& footer, wxWindow* warning_parent, shell::VersionPageInput input);

    void show_check_button(const std::string& text, bool enabled) override;
    void show_update_available(bool shown) override;
    void show_location_warning(const std::string& text) override;

    Button* check_button() const { return check_; }
    Label* warning() const { return warning_; }

  private:
    Footer& footer_;
    shell::VersionPageInput input_;
    Button* check_ = nullptr;
    Label* warning_ = nullptr;
};

}  // namespace varnel::ui
