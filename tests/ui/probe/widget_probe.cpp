#include "probe/widget_probe.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include <wx/toplevel.h>

#include "ui/toolkit/check_box.h"
#include "ui/toolkit/entry.h"
#include "ui/toolkit/options.h"
#include "ui/toolkit/switch.h"

namespace varnel::ui {

namespace {

std::string kind_of(const wxWindow& w) {
    int status = 0;
    const char* mangled = typeid(w).name();
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string full = status == 0 && name ? name.get() : mangled;
    const auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

nlohmann::json rect_of(const wxWindow& w) {
    const wxRect r = w.GetScreenRect();
    return {r.x, r.y, r.width, r.height};
}

void describe(const wxWindow& w, nlohmann::json& out) {
    if (!w.IsShown()) return;
    if (const auto* c = dynamic_cast<const Configurable*>(&w)) {
        const Options o = c->current_options();
        nlohmann::json item = {{"kind", kind_of(w)},
                               {"text", o.text ? o.text->utf8_string() : std::string()},
                               {"fg", o.foreground.value_or("")},
                               {"fill", o.fill.value_or("")},
                               {"enabled", w.IsEnabled() && o.state != State::disabled},
                               {"rect", rect_of(w)}};
        if (const auto* e = dynamic_cast<const Entry*>(&w)) item["text"] = e->value().utf8_string();
        out.push_back(std::move(item));
    } else {
        // Drawn surfaces (cards, bars, plain panels): where they are; switches and check boxes
        // with their state.
        nlohmann::json item = {
            {"kind", kind_of(w)}, {"enabled", w.IsEnabled()}, {"rect", rect_of(w)}};
        if (const auto* s = dynamic_cast<const AppleSwitch*>(&w)) item["on"] = s->value();
        if (const auto* b = dynamic_cast<const CheckBox*>(&w)) {
            item["on"] = b->value();
            item["text"] = b->text().utf8_string();
        }
        out.push_back(std::move(item));
    }
    for (const wxWindow* child : w.GetChildren()) {
        if (!child->IsTopLevel()) describe(*child, out);
    }
}

}  // namespace

nlohmann::json describe_windows() {
    nlohmann::json windows = nlohmann::json::array();
    for (const wxWindow* top : wxTopLevelWindows) {
        if (!top->IsShown()) continue;
        const auto* frame = dynamic_cast<const wxTopLevelWindow*>(top);
        nlohmann::json widgets = nlohmann::json::array();
        describe(*top, widgets);
        windows.push_back({{"title", frame ? frame->GetTitle().utf8_string() : std::string()},
                           {"rect", rect_of(*top)},
                           {"widgets", std::move(widgets)}});
    }
    return windows;
}

}  // namespace varnel::ui
