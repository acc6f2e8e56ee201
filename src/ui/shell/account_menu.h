#pragma once
// The account menu: a rounded panel laid over the main window below the account button, one
// button per entry. It closes on a second press of the account button, on a left click
// anywhere else in the window and on Escape; pressing an entry closes it and then runs the
// entry. Interface thread only.

#include <functional>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/weakref.h>

#include "shell/window_host.h"
#include "ui/toolkit/panels.h"

class wxTopLevelWindow;

namespace varnel::ui {

class Button;

class AccountMenuPanel final : public RoundedPanel {
  public:
    static constexpr int ENTRY_WIDTH = 170;
    static constexpr int BELOW_BUTTON = 6;

    // Lays the menu over `root` with its top left corner at the left edge of `anchor`, 6 px
    // below its bottom edge (window coordinates), above everything else.
    AccountMenuPanel(wxTopLevelWindow* root, wxWindow* anchor,
                     const std::vector<shell::MenuEntry>& entries, std::function<void()> close);
    ~AccountMenuPanel() override;

    const std::vector<Button*>& buttons() const { return buttons_; }

  private:
    std::vector<Button*> buttons_;
};

// Watches left clicks anywhere in one top-level window and hands them to `on_click` with the
// window that was clicked, before that window sees the click.
class ClickWatch final : public wxEventFilter {
  public:
    ClickWatch(wxTopLevelWindow* root, std::function<void(wxWindow*)> on_click);
    ~ClickWatch() override;
    int FilterEvent(wxEvent& event) override;

  private:
    wxWeakRef<wxTopLevelWindow> root_;
    std::function<void(wxWindow*)> on_click_;
};

// Whether `widget` is `target` or lies inside it.
bool is_within(const wxWindow* widget, const wxWindow* target);

}  // namespace varnel::ui
