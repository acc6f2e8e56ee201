#include "ui/pages/version_actions.h"

#include <wx/sizer.h>

#include "ui/toolkit/button.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

VersionActions::VersionActions(wxWindow* parent, VersionActionsInput input)
    : wxPanel(parent), input_(std::move(input)) {
    SetBackgroundColour(parent->GetBackgroundColour());
    ButtonStyle style;
    style.primary = true;
    button_ = new Button(this, u8("检查更新"), style, [this] {
        if (input_.check_update) input_.check_update();
    });
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(button_, 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(sizer);
}

void VersionActions::show_check_button(const std::string& text, bool enabled) {
    Options o;
    o.text = u8(text);
    button_->configure(changed_options(*button_, o));
    button_->Enable(enabled);
    Layout();
    if (GetParent()) GetParent()->Layout();
}

void VersionActions::show_update_available(bool shown) {
    if (input_.show_update_available) input_.show_update_available(shown);
}

void VersionActions::show_location_warning(const std::string& text) {
    if (input_.show_warning) input_.show_warning(text);
}

}  // namespace varnel::ui
