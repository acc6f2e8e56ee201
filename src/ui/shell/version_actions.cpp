#include "ui/shell/version_actions.h"

#include <wx/sizer.h>

#include "ui/shell/footer.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"

namespace varnel::ui {

VersionActions::VersionActions(Footer& footer, wxWindow* warning_parent,
                               shell::VersionPageInput input)
    : footer_(footer), input_(std::move(input)) {
    ButtonStyle primary;
    primary.primary = true;
    check_ = new Button(&footer_, u8("检查更新"), primary, [this] {
        if (input_.check_update) input_.check_update();
    });
    footer_.place_update_actions(check_);
    LabelStyle error;
    error.foreground = std::string(ERROR);
    warning_ = new Label(warning_parent, {}, error);
    warning_->Hide();
    if (wxSizer* sizer = warning_parent->GetSizer())
        sizer->Add(warning_, 0, wxEXPAND | wxTOP, scaled(6));
}

void VersionActions::show_check_button(const std::string& text, bool enabled) {
    Options look;
    look.text = u8(text);
    check_->configure(look);
    check_->Enable(enabled);
    footer_.Layout();
}

void VersionActions::show_update_available(bool shown) { footer_.show_update_available(shown); }

void VersionActions::show_location_warning(const std::string& text) {
    Options look;
    look.text = u8(text);
    warning_->configure(look);
    const bool shown = !text.empty();
    if (warning_->IsShown() != shown) {
        warning_->Show(shown);
        warning_->GetParent()->Layout();
    }
}

}  // namespace varnel::ui
