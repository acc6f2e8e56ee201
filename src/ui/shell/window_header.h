#pragma once
// The header of the main window, present from start-up to exit: the title and the version on
// one baseline, a place for the navigation bar, the account button with its menu, minimise
// "—" and close "×" (which hides the window to the tray). The header, the title and the
// version drag the window. Interface thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/sizer.h>

#include "shell/window_host.h"
#include "ui/shell/account_menu.h"
#include "ui/toolkit/chrome.h"
#include "ui/toolkit/native.h"

class wxTopLevelWindow;

namespace varnel::ui {

class Button;
class Label;

inline constexpr int NAV_BUTTON_HEIGHT = 36;
inline constexpr int NAV_VERTICAL_PAD = 4;

class WindowHeader final : public wxPanel {
  public:
    // `close` hides the window (the application's close handler). The root must be
    // borderless; its owner lays the header into the root's sizer.
    WindowHeader(wxTopLevelWindow* root, const std::string& version, std::function<void()> close);
    ~WindowHeader() override;

    // Closes an open menu and keeps the entries. Without a menu the account button is hidden;
    // with one it reads the menu's button text and opens the menu.
    void set_account(std::optional<shell::AccountMenu> menu);
    // The error state switches the account button off.
    void set_account_enabled(bool enabled);
    void toggle_account();
    void hide_account();
    bool account_menu_open() const { return menu_ != nullptr; }

    // Lays `bar` (a child of this header) left-aligned 10 px after the version text; null
    // removes the place.
    void set_navigation(wxWindow* bar);
    bool has_navigation() const { return navigation_ != nullptr; }

    FramelessChrome& chrome() { return *chrome_; }
    Label* title() const { return title_; }
    Label* version_label() const { return version_; }
    Button* account_button() const { return account_; }
    Button* minimise_button() const { return minimise_; }
    Button* close_button() const { return close_; }
    AccountMenuPanel* account_menu() const { return menu_; }

    // The header's fixed height at scaling factor `factor`.
    static int height_at(double factor);
    // The texts the header shows from its first picture on, in their fonts at scaling 1 (the
    // program has the font thread lay them out ahead of the window: native::add_program_fonts).
    static std::vector<native::TextSample> first_texts(const std::string& version);

  private:
    void on_click(wxWindow* clicked);
    void on_char_hook(wxKeyEvent& event);

    wxTopLevelWindow* root_;
    std::unique_ptr<FramelessChrome> chrome_;
    wxBoxSizer* row_ = nullptr;
    Label* title_ = nullptr;
    Label* version_ = nullptr;
    wxWindow* navigation_ = nullptr;
    Button* account_ = nullptr;
    Button* minimise_ = nullptr;
    Button* close_ = nullptr;
    std::vector<shell::MenuEntry> entries_;
    AccountMenuPanel* menu_ = nullptr;
    std::unique_ptr<ClickWatch> clicks_;
};

}  // namespace varnel::ui
