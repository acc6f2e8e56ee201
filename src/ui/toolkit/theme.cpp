#include "ui/toolkit/theme.h"

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <vector>

#include "ui/toolkit/native.h"

namespace varnel::ui {
namespace {

double& factor_storage() {
    static double factor = [] {
        // wx works in device pixels where it is not DPI independent (Windows); FromDIP gives
        // the display's ratio there and 1 elsewhere.
        const double f = wxWindow::FromDIP(wxSize(1000, 1000), nullptr).x / 1000.0;
        return f > 0 ? f : 1.0;
    }();
    return factor;
}

std::vector<ScalingListener*>& listeners() {
    static std::vector<ScalingListener*> all;
    return all;
}

std::set<const wxWindow*>& themed_roots() {
    static std::set<const wxWindow*> roots;
    return roots;
}

void theme_plain_children(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(child); text && text->IsMultiLine()) {
            text->SetBackgroundColour(colour(PANEL));
            text->SetForegroundColour(colour(FG));
        } else if (dynamic_cast<wxListBox*>(child)) {
            child->SetBackgroundColour(colour(PANEL));
            child->SetForegroundColour(colour(FG));
        } else if (dynamic_cast<wxCheckBox*>(child) || dynamic_cast<wxRadioButton*>(child) ||
                   dynamic_cast<wxStaticText*>(child)) {
            child->SetForegroundColour(colour(FG));
        }
        theme_plain_children(child);
    }
}

}  // namespace

wxString FONT() { return native::default_font_family(); }

std::string color(std::string_view value) {
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "black") return std::string(MUTED);
    if (lower == "green") return std::string(SUCCESS);
    if (lower == "red") return std::string(ERROR);
    if (lower == "orange") return std::string(WARNING);
    if (lower == "blue") return std::string(ACCENT);
    return std::string(value);
}

wxColour colour(std::string_view value) { return wxColour(u8(color(value))); }

std::string hex(const wxColour& c) {
    return c.GetAsString(wxC2S_HTML_SYNTAX).Lower().ToStdString();
}

int round_half_even(double value) {
    return static_cast<int>(std::nearbyint(value));  // the default rounding mode ties to even
}

double scaling() { return factor_storage(); }

void set_scaling(double factor) {
    if (factor <= 0 || factor == factor_storage()) return;
    factor_storage() = factor;
    // Copy: a listener may create or destroy widgets while it reacts.
    const std::vector<ScalingListener*> current = listeners();
    for (ScalingListener* listener : current) {
        auto& all = listeners();
        if (std::find(all.begin(), all.end(), listener) != all.end())
            listener->scaling_changed(factor);
    }
}

int scaled(double value) { return round_half_even(value * scaling()); }

wxFont font_at(double pixel_height, bool bold, double factor) {
    return native::pixel_font(FONT(), std::max(1, round_half_even(pixel_height * factor)), bold);
}

wxFont font(double pixel_height, bool bold) { return font_at(pixel_height, bold, scaling()); }

wxFont point_font(int points, bool bold) {
    wxFontInfo info(points);
    info.FaceName(FONT());
    if (bold) info.Bold();
    return wxFont(info);
}

ScalingListener::ScalingListener() { listeners().push_back(this); }

ScalingListener::~ScalingListener() {
    auto& all = listeners();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void install_theme(wxWindow* root) {
    if (!root) return;
    root->SetBackgroundColour(colour(BG));
    root->SetForegroundColour(colour(FG));
    root->SetFont(point_font(9));
    theme_plain_children(root);
    root->Refresh();
    if (themed_roots().insert(root).second) {
        root->Bind(wxEVT_DESTROY, [root](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == root) themed_roots().erase(root);
            event.Skip();
        });
        // Moving to a monitor of another scaling changes the factor for every tracked widget.
        root->Bind(wxEVT_DPI_CHANGED, [](wxDPIChangedEvent& event) {
            event.Skip();
            if (event.GetNewDPI().y > 0 && event.GetOldDPI().y > 0)
                set_scaling(scaling() * event.GetNewDPI().y / event.GetOldDPI().y);
        });
    }
}

bool theme_installed(const wxWindow* root) { return themed_roots().count(root) != 0; }

}  // namespace varnel::ui
