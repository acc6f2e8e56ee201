#pragma once
// The error state's panel: it covers the whole shell below the header, and the shell under it
// takes no input any more; only its two buttons (restart, quit) lead on. Interface thread
// only.

#include <wx/panel.h>

#include "shell/error_view.h"

namespace varnel::ui {

class Button;

class ErrorPanel final : public wxPanel {
  public:
    // Lays itself over `covered` (a child of the same top-level window) and disables it.
    ErrorPanel(wxWindow* covered, shell::ErrorPanel content);

    Button* restart_button() const { return restart_; }
    Button* quit_button() const { return quit_; }

  private:
    void follow_covered();

    wxWindow* covered_;
    shell::ErrorPanel content_;
    Button* restart_ = nullptr;
    Button* quit_ = nullptr;
};

}  // namespace varnel::ui
