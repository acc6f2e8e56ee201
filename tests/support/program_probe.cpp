#include "support/program_probe.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/probe_protocol.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace varnel::test {

namespace {

void read_rect(const nlohmann::json& j, int& x, int& y, int& w, int& h) {
    const auto& r = j.at("rect");
    x = r.at(0);
    y = r.at(1);
    w = r.at(2);
    h = r.at(3);
}

ShownWindow read_window(const nlohmann::json& j) {
    ShownWindow window;
    window.title = j.value("title", "");
    read_rect(j, window.x, window.y, window.width, window.height);
    for (const auto& w : j.at("widgets")) {
        ShownWidget widget;
        widget.kind = w.value("kind", "");
        widget.text = w.value("text", "");
        widget.fg = w.value("fg", "");
        widget.fill = w.value("fill", "");
        widget.enabled = w.value("enabled", false);
        if (w.contains("on")) widget.on = w["on"].get<bool>();
        read_rect(w, widget.x, widget.y, widget.width, widget.height);
        window.widgets.push_back(std::move(widget));
    }
    return window;
}

}  // namespace

std::optional<ShownWidget> ShownWindow::find(const std::string& text,
                                             const std::string& kind) const {
    for (const auto& w : widgets)
        if (w.text == text && (kind.empty() || w.kind == kind)) return w;
    return std::nullopt;
}

std::vector<ShownWidget> ShownWindow::of_kind(const std::string& kind) const {
    std::vector<ShownWidget> out;
    for (const auto& w : widgets)
        if (w.kind == kind) out.push_back(w);
    std::stable_sort(out.begin(), out.end(),
                     [](const ShownWidget& a, const ShownWidget& b) { return a.y < b.y; });
    return out;
}

std::optional<ShownWidget> ShownWindow::beside(const std::string& text,
                                               const std::string& kind) const {
    const auto anchor = find(text);
    if (!anchor) return std::nullopt;
    std::optional<ShownWidget> best;
    for (const auto& w : widgets) {
        if (w.kind != kind || w.x < anchor->x + anchor->width) continue;
        if (std::abs(w.centre_y() - anchor->centre_y()) > 6) continue;
        if (!best || w.x < best->x) best = w;
    }
    return best;
}

ProgramProbe::ProgramProbe(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
}

std::optional<std::vector<ShownWindow>> ProgramProbe::windows(std::chrono::milliseconds timeout) {
    const long long number = next_++;
    const fs::path answer = folder_ / probe::kAnswerFile;
    std::error_code ec;
    fs::remove(answer, ec);
    write_file(folder_ / probe::kRequestFile, std::to_string(number));
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < give_up) {
        if (fs::exists(answer)) {
            const auto j = nlohmann::json::parse(read_file(answer), nullptr, false);
            if (!j.is_discarded() && j.value("request", 0LL) == number) {
                std::vector<ShownWindow> out;
                for (const auto& w : j.at("windows")) out.push_back(read_window(w));
                return out;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

std::optional<ShownWindow> ProgramProbe::window(const std::string& title) {
    const auto all = windows();
    if (!all) return std::nullopt;
    for (const auto& w : *all)
        if (w.title.rfind(title, 0) == 0) return w;
    return std::nullopt;
}

}  // namespace varnel::test
