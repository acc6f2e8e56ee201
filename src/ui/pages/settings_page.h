#pragma once
// The settings page: a heading, one panel per group of switches (each row a label and a
// switch), and the tools group whose buttons open the program folder and the log. What it
// shows and what a switch does is decided by the menu controller. Interface thread only.

#include <map>

#include <wx/panel.h>

#include "shell/settings_view.h"

namespace varnel::ui {

class AppleSwitch;
class Button;

class SettingsPage final : public wxPanel, public shell::SettingsView {
  public:
    SettingsPage(wxWindow* parent, shell::SettingsPage content);

    void set_switch(shell::SwitchKey key, bool on) override;

    AppleSwitch* switch_of(shell::SwitchKey key) const;
    // The button of the tools row at `index`.
    Button* tool_button(std::size_t index) const;

  private:
    shell::SettingsPage content_;
    std::map<shell::SwitchKey, AppleSwitch*> switches_;
    std::vector<Button*> tools_;
};

}  // namespace varnel::ui
