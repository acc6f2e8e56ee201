#pragma once
// The footer's update actions as the version controller draws them: the primary "检查更新"
// button (its text and state decided by the controller), "发现新版本" beside it and the
// program-location warning line, both shown through the callbacks the shell hands in.
// Interface thread only.

#include <functional>
#include <string>

#include <wx/panel.h>

#include "selfupdate/version_view.h"

namespace varnel::ui {

class Button;

struct VersionActionsInput {
    std::function<void()> check_update;
    std::function<void(bool)> show_update_available;       // the footer's "发现新版本"
    std::function<void(const std::string&)> show_warning;  // the red line of the shell
};

class VersionActions final : public wxPanel, public selfupdate::VersionView {
  public:
    VersionActions(wxWindow* parent, VersionActionsInput input);

    void show_check_button(const std::string& text, bool enabled) override;
    void show_update_available(bool shown) override;
    void show_location_warning(const std::string& text) override;

    Button& check_button() const { return *button_; }

  private:
    VersionActionsInput input_;
    Button* button_ = nullptr;
};

}  // namespace varnel::ui
