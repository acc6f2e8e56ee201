#pragma once
// The page host of the main window: one frame per page, exactly one of them shown, filling
// the host. Interface thread only.

#include <map>

#include <wx/panel.h>

#include "shell/shell_builder.h"

namespace varnel::ui {

class PageHost final : public wxPanel {
  public:
    explicit PageHost(wxWindow* parent);

    // The frame of `page`, in BG; the page's widgets go into it.
    wxPanel* frame(shell::PageKey page) const { return frames_.at(page); }
    // Shows `page` over the whole host and hides the one shown before.
    void show(shell::PageKey page);
    shell::PageKey current() const { return current_; }

  private:
    std::map<shell::PageKey, wxPanel*> frames_;
    shell::PageKey current_ = shell::PageKey::addons;
};

}  // namespace varnel::ui
