#pragma once
// The settings page: what it shows (decided by MenuFrame) and the one thing the controller
// changes afterwards, a switch set back after a failed save. The window builds the page from
// a SettingsPage and implements SettingsView. Interface thread only.

#include <functional>
#include <string>
#include <vector>

namespace varnel::shell {

// The switches of the page, each saved under the settings key of the same name.
enum class SwitchKey {
    auto_start,
    auto_sync,
    auto_backup,
    auto_corvane,
    auto_varnelx,
    auto_ostravel
};

struct SwitchRow {
    SwitchKey key;
    std::string label;  // e.g. "开机后自动启动"
    bool on = false;    // the state it starts in
};

struct SwitchGroup {
    std::string heading;  // "启动", "自动任务"
    std::vector<SwitchRow> rows;
};

// A row of the tools group: a label at the left, a button at the right.
struct ToolRow {
    std::string label;   // "软件所在目录"
    std::string button;  // "打开目录"
    std::function<void()> action;
};

struct SettingsPage {
    std::string heading;   // "设置"
    std::string subtitle;  // "修改后自动保存"
    std::vector<SwitchGroup> groups;
    std::string tools_heading;  // "工具"
    std::vector<ToolRow> tools;
    // The player flipped a switch; the page shows the new state at once. The controller may
    // set it back through SettingsView::set_switch.
    std::function<void(SwitchKey, bool on)> on_switch;
};

class SettingsView {
  public:
    virtual ~SettingsView() = default;
    // Sets the switch without calling on_switch.
    virtual void set_switch(SwitchKey key, bool on) = 0;
};

}  // namespace varnel::shell
