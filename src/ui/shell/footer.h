#pragma once
// The footer of the main window and the account strip above it. The footer holds the status
// line at its left end and, from right to left, the places of the update actions ("检查更新"),
// the overview button ("角色总览") and the text "发现新版本"; the pages that own those buttons
// put them into their places. Interface thread only.

#include <string_view>

#include <wx/panel.h>
#include <wx/sizer.h>

#include "shell/status_line.h"
#include "ui/toolkit/panels.h"

namespace varnel::ui {

class Label;

// The status line: a label in MUTED, anchored west, drawing what the status-line model says.
class StatusLineLabel final : public shell::StatusLineView {
  public:
    explicit StatusLineLabel(wxWindow* parent);
    void show_status(std::string_view text, shell::Tone tone) override;
    Label* label() const { return label_; }

  private:
    Label* label_;
};

class Footer final : public wxPanel {
  public:
    explicit Footer(wxWindow* parent);

    StatusLineLabel& status_line() { return status_; }
    // Lays the overview button immediately left of the update actions (or at the right end
    // while there are none), 8 px on either side.
    void place_overview_button(wxWindow* button);
    // Lays the frame of update actions at the right end.
    void place_update_actions(wxWindow* actions);
    // Shows or hides "发现新版本", 12 px left of the overview button (or of the update actions
    // while the overview button is not laid out).
    void show_update_available(bool shown);
    Label* update_available() const { return update_available_; }

  private:
    StatusLineLabel status_;
    wxBoxSizer* row_;
    Label* update_available_;
    wxWindow* overview_ = nullptr;
    wxWindow* update_actions_ = nullptr;
    void relayout();
};

// The account strip: one muted line ("用户 ID：…   …") 16 px from the left, 10 px above and
// below, in a standard panel.
class AccountStrip final : public Card {
  public:
    explicit AccountStrip(wxWindow* parent);
    void show(std::string_view text);
    Label* label() const { return label_; }

  private:
    Label* label_;
};

// The theme's colour of a tone.
std::string_view tone_colour(shell::Tone tone);

}  // namespace varnel::ui
