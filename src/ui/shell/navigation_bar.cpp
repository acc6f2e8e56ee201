#include "ui/shell/navigation_bar.h"

#include <wx/sizer.h>

#include "ui/shell/window_header.h"
#include "ui/toolkit/button.h"

namespace varnel::ui {

NavigationBar::NavigationBar(wxWindow* header, const std::vector<NavigationItem>& items,
                             std::function<void(const std::string&)> show)
    : Card(header, std::string(NAV_BACKGROUND), std::string(NAV_OUTLINE), 1, 14) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(scaled(4));
    bool first = true;
    for (const NavigationItem& item : items) {
        ButtonStyle style;
        style.width = item.width;
        style.height = NAV_BUTTON_HEIGHT;
        style.size = 14;
        style.bold = true;
        style.radius = 10;
        style.border_width = 0;
        style.fill = std::string(NAV_BACKGROUND);
        style.hover = std::string(NAV_HOVER);
        style.foreground = std::string(NAV_TEXT);
        style.border = std::string(NAV_SELECTED_OUTLINE);
        auto* button = new Button(this, u8(item.label), style, [show, key = item.key] {
            if (show) show(key);
        });
        if (!first) row->AddSpacer(1);
        first = false;
        row->Add(button, 0, wxTOP | wxBOTTOM, NAV_VERTICAL_PAD);
        buttons_.emplace_back(item.key, button);
    }
    row->AddSpacer(scaled(4));
    SetSizer(row);
    Fit();
}

void NavigationBar::select(const std::string& key) {
    selected_ = key;
    for (auto& [k, button] : buttons_) {
        Options look;
        const bool current = k == key;
        look.fill = std::string(current ? NAV_SELECTED : NAV_BACKGROUND);
        look.foreground = std::string(current ? FG : NAV_TEXT);
        look.border = current ? std::string(NAV_SELECTED_OUTLINE) : std::string();
        button->configure(look);
    }
}

Button* NavigationBar::button(const std::string& key) const {
    for (const auto& [k, button] : buttons_)
        if (k == key) return button;
    return nullptr;
}

}  // namespace varnel::ui
