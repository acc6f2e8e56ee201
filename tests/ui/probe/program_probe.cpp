#include "probe/program_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "probe/probe_protocol.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace varnel::test {

namespace fs = std::filesystem;

namespace {

void read_rect(const nlohmann::json& r, int& x, int& y, int& w, int& h) {
    x = r.at(0).get<int>();
    y = r.at(1).get<int>();
    w = r.at(2).get<int>();
    h = r.at(3).get<int>();
}

bool within(int v, int from, int length) { return v >= from && v < from + length; }

}  // namespace

std::optional<ShownWidget> ShownWindow::find(const std::string& text,
                                             const std::string& kind) const {
    for (const auto& w : widgets)
        if (w.text == text && (kind.empty() || w.kind == kind)) return w;
    return std::nullopt;
}

std::vector<ShownWidget> ShownWindow::containing(const std::string& part) const {
    std::vector<ShownWidget> out;
    for (const auto& w : widgets)
        if (w.text.find(part) != std::string::npos) out.push_back(w);
    return out;
}

std::optional<ShownWidget> ShownWindow::cell(const std::string& row,
                                             const std::string& column) const {
    auto r = find(row, "TableLabel");
    auto c = find(column, "TableLabel");
    if (!r || !c) return std::nullopt;
    for (const auto& w : widgets)
        if (w.kind == "TableLabel" && within(w.centre_x(), c->x, c->width) &&
            within(w.centre_y(), r->y, r->height))
            return w;
    return std::nullopt;
}

std::optional<ShownWidget> ShownWindow::in_row(const std::string& row, const std::string& kind,
                                               const std::string& text) const {
    auto r = find(row, "TableLabel");
    if (!r) return std::nullopt;
    for (const auto& w : widgets)
        if (w.kind == kind && (text.empty() || w.text == text) &&
            within(w.centre_y(), r->y, r->height))
            return w;
    return std::nullopt;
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

std::string ShownWindow::describe() const {
    std::string out;
    for (const auto& g : widgets) {
        out += g.kind + " '" + g.text + "'";
        if (!g.fg.empty()) out += " " + g.fg;
        if (!g.fill.empty()) out += " on " + g.fill;
        out += " " + std::to_string(g.x) + "," + std::to_string(g.y) + " " +
               std::to_string(g.width) + "x" + std::to_string(g.height) + "\n";
    }
    return out;
}

ProgramProbe::ProgramProbe(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
}

std::vector<ShownWindow> ProgramProbe::windows(std::chrono::milliseconds timeout) {
    const long long number = next_++;
    const fs::path answer = folder_ / probe::kAnswerFile;
    write_file(folder_ / probe::kRequestFile, std::to_string(number));
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        if (fs::exists(answer, ec)) {
            const nlohmann::json j = nlohmann::json::parse(read_file(answer), nullptr, false);
            if (!j.is_discarded() && j.value("request", 0LL) == number) {
                std::vector<ShownWindow> out;
                for (const auto& wj : j.at("windows")) {
                    ShownWindow w;
                    w.title = wj.value("title", "");
                    read_rect(wj.at("rect"), w.x, w.y, w.width, w.height);
                    for (const auto& gj : wj.at("widgets")) {
                        ShownWidget g;
                        g.kind = gj.value("kind", "");
                        g.text = gj.value("text", "");
                        g.fg = gj.value("fg", "");
                        g.fill = gj.value("fill", "");
                        g.enabled = gj.value("enabled", false);
                        if (gj.contains("on")) g.on = gj["on"].get<bool>();
                        read_rect(gj.at("rect"), g.x, g.y, g.width, g.height);
                        w.widgets.push_back(std::move(g));
                    }
                    out.push_back(std::move(w));
                }
                return out;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

std::optional<ShownWindow> ProgramProbe::window(const std::string& title) {
    for (auto& w : windows())
        if (w.title.starts_with(title)) return std::move(w);
    return std::nullopt;
}

bool ProgramProbe::window_when(const std::function<bool(const ShownWindow&)>& ready,
                               std::chrono::milliseconds timeout, ShownWindow& seen,
                               const std::string& title) {
    return wait_until(
        [&] {
            auto w = window(title);
            if (!w) return false;
            seen = std::move(*w);
            return ready(seen);
        },
        timeout);
}

ShownWindow ProgramProbe::window_when(const std::function<bool(const ShownWindow&)>& ready,
                                      std::chrono::milliseconds timeout) {
    ShownWindow seen;
    EXPECT_TRUE(window_when(ready, timeout, seen)) << "the window did not get there; it shows:\n"
                                                   << seen.describe();
    return seen;
}

}  // namespace varnel::test
