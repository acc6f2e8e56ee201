#include "ui/shell/account_menu.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "ui/toolkit/button.h"

namespace varnel::ui {

AccountMenuPanel::AccountMenuPanel(wxTopLevelWindow* root, wxWindow* anchor,
                                   const std::vector<shell::MenuEntry>& entries,
                                   std::function<void()> close)
    : RoundedPanel(root, std::string(PANEL), std::string(BORDER), 8) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    ButtonStyle style;
    style.width = ENTRY_WIDTH;
    for (const shell::MenuEntry& entry : entries) {
        auto* button =
            new Button(content(), u8(entry.label), style, [close, action = entry.action] {
                // Closing destroys this menu; the action runs after.
                if (close) close();
                if (action) action();
            });
        button->SetMinSize(wxSize(scaled(ENTRY_WIDTH), -1));
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        line->Add(button, 0, wxLEFT | wxRIGHT, scaled(8));
        column->Add(line, 0, wxTOP | wxBOTTOM, scaled(4));
        buttons_.push_back(button);
    }
    content()->SetSizer(column);
    const wxSize inner = column->GetMinSize();
    const wxSize outer(inner.x + 2, inner.y + 2);
    SetSize(outer);
    Layout();

    // The anchor's bottom-left corner in the root's client coordinates.
    const wxPoint corner =
        root->ScreenToClient(anchor->ClientToScreen(wxPoint(0, anchor->GetSize().y)));
    wxPoint at(corner.x, corner.y + scaled(BELOW_BUTTON));
    // A long nickname moves the button left; a short one must not push the menu out of the
    // window.
    const int room = root->GetClientSize().x;
    if (at.x + outer.x > room) at.x = std::max(0, room - outer.x);
    Move(at);
    Raise();
    Show();
}

AccountMenuPanel::~AccountMenuPanel() = default;

bool is_within(const wxWindow* widget, const wxWindow* target) {
    for (const wxWindow* w = widget; w; w = w->GetParent()) {
        if (w == target) return true;
        if (w->IsTopLevel()) break;
    }
    return false;
}

ClickWatch::ClickWatch(wxTopLevelWindow* root, std::function<void(wxWindow*)> on_click)
    : root_(root), on_click_(std::move(on_click)) {
    wxEvtHandler::AddFilter(this);
}

ClickWatch::~ClickWatch() { wxEvtHandler::RemoveFilter(this); }

int ClickWatch::FilterEvent(wxEvent& event) {
    const auto type = event.GetEventType();
    if ((type != wxEVT_LEFT_DOWN && type != wxEVT_LEFT_DCLICK) || !root_) return Event_Skip;
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!window || wxGetTopLevelParent(window) != root_.get()) return Event_Skip;
    if (on_click_) on_click_(window);
    return Event_Skip;
}

}  // namespace varnel::ui
