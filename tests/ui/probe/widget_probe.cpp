#include "probe/widget_probe.h"

#include <cxxabi.h>
#include <wx/module.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/text.h"
#include "support/probe_protocol.h"
#include "ui/toolkit/check_box.h"
#include "ui/toolkit/options.h"
#include "ui/toolkit/switch.h"
#include "ui/toolkit/text.h"

namespace varnel::ui {

namespace {

namespace fs = std::filesystem;

nlohmann::json rect_of(const wxRect& r) { return {r.x, r.y, r.width, r.height}; }

// The dynamic class without its namespace: "varnel::ui::Label" -> "Label".
std::string kind_of(const wxWindow& w) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(w).name(), nullptr, nullptr, &status), std::free);
    std::string kind = status == 0 && name ? name.get() : typeid(w).name();
    if (auto colon = kind.rfind("::"); colon != std::string::npos) kind.erase(0, colon + 2);
    return kind;
}

void describe_children(const wxWindow& parent, nlohmann::json& out) {
    for (const wxWindow* w : parent.GetChildren()) {
        if (w->IsTopLevel() || !w->IsShownOnScreen()) continue;
        nlohmann::json widget = {{"kind", kind_of(*w)},
                                 {"enabled", w->IsEnabled()},
                                 {"rect", rect_of(w->GetScreenRect())}};
        if (const auto* c = dynamic_cast<const Configurable*>(w)) {
            const Options now = c->current_options();
            if (now.text) widget["text"] = utf8(*now.text);
            if (now.foreground) widget["fg"] = *now.foreground;
            if (now.fill) widget["fill"] = *now.fill;
        }
        if (const auto* s = dynamic_cast<const AppleSwitch*>(w)) widget["on"] = s->value();
        if (const auto* b = dynamic_cast<const CheckBox*>(w)) {
            widget["on"] = b->value();
            widget["text"] = utf8(b->text());
        }
        out.push_back(std::move(widget));
        describe_children(*w, out);
    }
}

// Looks for a request every 50 ms on the interface thread and answers it.
class Probe final : public wxEvtHandler {
  public:
    explicit Probe(fs::path folder) : folder_(std::move(folder)), timer_(this) {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
        timer_.Start(50);
    }
    ~Probe() override { timer_.Stop(); }

  private:
    void poll() {
        const fs::path request = folder_ / test::probe::kRequestFile;
        long long number = 0;
        {
            std::ifstream in(request);
            if (!(in >> number)) return;
        }
        const nlohmann::json answer = {{"request", number}, {"windows", describe_windows()}};
        const fs::path out = folder_ / test::probe::kAnswerFile;
        const fs::path part = folder_ / (std::string(test::probe::kAnswerFile) + ".part");
        {
            std::ofstream file(part, std::ios::binary | std::ios::trunc);
            file << answer.dump();
        }
        std::error_code ec;
        fs::remove(request, ec);
        fs::rename(part, out, ec);
    }

    fs::path folder_;
    wxTimer timer_;
};

class ProbeModule final : public wxModule {
  public:
    bool OnInit() override {
        if (const char* folder = std::getenv(test::probe::kFolderVariable))
            probe_ = std::make_unique<Probe>(platform::path_from_utf8(folder));
        return true;
    }
    void OnExit() override { probe_.reset(); }

  private:
    std::unique_ptr<Probe> probe_;
    wxDECLARE_DYNAMIC_CLASS(ProbeModule);
};

wxIMPLEMENT_DYNAMIC_CLASS(ProbeModule, wxModule);

}  // namespace

nlohmann::json describe_windows() {
    nlohmann::json windows = nlohmann::json::array();
    for (const wxWindow* top : wxTopLevelWindows) {
        if (!top->IsShownOnScreen()) continue;
        nlohmann::json widgets = nlohmann::json::array();
        describe_children(*top, widgets);
        windows.push_back({{"title", utf8(top->GetLabel())},
                           {"rect", rect_of(top->GetScreenRect())},
                           {"widgets", std::move(widgets)}});
    }
    return windows;
}

}  // namespace varnel::ui
