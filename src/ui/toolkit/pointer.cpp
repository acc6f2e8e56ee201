#include "ui/toolkit/pointer.h"

#include <wx/window.h>

namespace varnel::ui {

void track_hover(wxWindow* widget, bool& hovered) {
    auto set = [widget, &hovered](bool over) {
        return [widget, &hovered, over](wxMouseEvent& e) {
            hovered = over;
            widget->Refresh();
            e.Skip();
        };
    };
    widget->Bind(wxEVT_ENTER_WINDOW, set(true));
    widget->Bind(wxEVT_LEAVE_WINDOW, set(false));
}

void on_click(wxWindow* widget, std::function<void()> action) {
    widget->Bind(wxEVT_LEFT_UP, [widget, action = std::move(action)](wxMouseEvent& e) {
        e.Skip();
        if (widget->IsEnabled() && widget->GetClientRect().Contains(e.GetPosition()))
            widget->CallAfter(action);
    });
}

}  // namespace varnel::ui
