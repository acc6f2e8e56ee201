#pragma once
// The sync page ("角色总览同步"): its heading, the sync status panel (state, auto-sync note,
// "开启同步" / "停止同步") and the setup host with the flavour tabs, the account list and
// "全选" / "全不选". What it shows comes from the sync controller (SyncPageInput and the
// indicators of the status refresh). Interface thread only.

#include <functional>
#include <string>

#include <wx/panel.h>

#include "shell/shell_builder.h"
#include "sync/sync_indicators.h"

namespace varnel::ui {

class AccountList;
class Button;
class Label;
class SegmentedSelector;

class SyncPage final : public wxPanel {
  public:
    // `input` outlives the page; `fit` keeps the window at its fixed size.
    SyncPage(wxWindow* parent, const shell::SyncPageInput& input, std::function<void()> fit);

    // The account list of the selected flavour (on every visit of the page).
    void refresh_accounts();
    // The status refresh's texts; unchanged values cost nothing.
    void show(const sync::SyncIndicators& shown);
    // The controller's start button (text and state) and stop button state.
    void set_start_button(std::string_view text, bool enabled);
    void set_stop_button_enabled(bool enabled);

    const std::string& flavour() const { return flavour_; }
    SegmentedSelector* tabs() const { return tabs_; }
    AccountList* accounts() const { return list_; }
    Label* status() const { return status_; }
    Label* auto_note() const { return note_; }
    Button* start_button() const { return start_; }
    Button* stop_button() const { return stop_; }
    Button* select_all_button() const { return all_; }
    Button* select_none_button() const { return none_; }

  private:
    const shell::SyncPageInput& input_;
    std::function<void()> fit_;
    std::string flavour_;
    Label* status_ = nullptr;
    Label* note_ = nullptr;
    Button* start_ = nullptr;
    Button* stop_ = nullptr;
    SegmentedSelector* tabs_ = nullptr;
    AccountList* list_ = nullptr;
    Button* all_ = nullptr;
    Button* none_ = nullptr;
};

}  // namespace varnel::ui
