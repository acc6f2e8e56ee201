#pragma once
// The account list of the sync page: one row per account of the shown flavour (a tick box
// with the account's tip, and "打开目录"), or, when the flavour has none, the controller's line
// with the button "设置游戏路径" where it offers one. The list is rebuilt only when the flavour,
// its folder or its accounts changed; otherwise only the ticks are read again. What it shows
// and what the clicks do come from the sync controller (SyncPageInput). Interface thread only.

#include <map>
#include <string>
#include <vector>

#include "shell/shell_builder.h"
#include "ui/toolkit/scroll_frame.h"

class wxPopupWindow;

namespace varnel::ui {

class Button;
class CheckBox;
class Label;

class AccountList final : public AutoHidingScrollableFrame {
  public:
    // `input` is the sync page's; it outlives the list.
    AccountList(wxWindow* parent, const shell::SyncPageInput& input);
    ~AccountList() override;

    // Shows the accounts of `wowType`.
    void load(const std::string& wowType);
    // "全选" / "全不选": every listed account at once.
    void select_all(bool ticked);

    const std::string& flavour() const { return flavour_; }
    std::vector<std::string> accounts() const { return names_; }
    CheckBox* box(const std::string& account) const;
    Button* folder_button(const std::string& account) const;
    Label* empty_line() const { return empty_; }
    Button* path_button() const { return path_button_; }
    // The open account tip, or null.
    wxPopupWindow* tip() const { return tip_; }
    int rebuilds() const { return rebuilds_; }

  private:
    struct Row {
        CheckBox* box = nullptr;
        Button* folder = nullptr;
    };
    void rebuild(const shell::AccountListContent& shown);
    void refresh_ticks();
    void open_tip(CheckBox* box, const std::string& account);
    void close_tip();

    const shell::SyncPageInput& input_;
    std::string flavour_;
    bool built_ = false;
    std::string shown_flavour_, shown_path_;
    std::vector<std::string> names_;
    std::map<std::string, Row> rows_;
    Label* empty_ = nullptr;
    Button* path_button_ = nullptr;
    wxPopupWindow* tip_ = nullptr;
    int rebuilds_ = 0;
};

}  // namespace varnel::ui
