#pragma once
// The test's side of the probe in the test build of the tray program (probe_protocol.h): asks
// for the widgets the program shows and finds them by text, by kind and by their place in the
// add-on table. Blocking; the test's thread only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnel::test {

struct ShownWidget {
    std::string kind;  // the toolkit class: "Label", "TableLabel", "Button", "Entry", ...
    std::string text;
    std::string fg;  // "#rrggbb"
    std::string fill;
    bool enabled = false;
    std::optional<bool> on;                   // switches and check boxes
    int x = 0, y = 0, width = 0, height = 0;  // on the screen

    int centre_x() const { return x + width / 2; }
    int centre_y() const { return y + height / 2; }
};

struct ShownWindow {
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<ShownWidget> widgets;

    // The first widget with exactly this text (and kind, when given).
    std::optional<ShownWidget> find(const std::string& text, const std::string& kind = {}) const;
    // Every widget whose text contains `part`.
    std::vector<ShownWidget> containing(const std::string& part) const;
    // The table cell (a TableLabel) in the row whose first cell reads `row` and under the
    // header cell reading `column`.
    std::optional<ShownWidget> cell(const std::string& row, const std::string& column) const;
    // The first widget of `kind` (with the text `text`, when given) within that row's height.
    std::optional<ShownWidget> in_row(const std::string& row, const std::string& kind,
                                      const std::string& text = {}) const;
    // The widget of `kind` on the same line as the widget reading `text` (their vertical middles
    // within a few pixels) and right of it, the nearest: a settings row's switch by its label.
    std::optional<ShownWidget> beside(const std::string& text, const std::string& kind) const;
    // Every widget, a line each (kind, text, colours, rectangle): what a failure message shows.
    std::string describe() const;
};

class ProgramProbe {
  public:
    // The start of the main window's title, whichever version runs.
    static constexpr const char* kMainTitle = "VarnelUpdater v";

    // `folder` is where the program reads requests (its VARNEL_TEST_PROBE_DIR).
    explicit ProgramProbe(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    // Every window the program shows now; empty when it does not answer within `timeout`.
    std::vector<ShownWindow> windows(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The window whose title starts with `title`.
    std::optional<ShownWindow> window(const std::string& title = kMainTitle);
    // Asks again until the window titled `title` meets `ready` or `timeout` passes; `seen` is
    // the last such window the program showed. Whether it met `ready`.
    bool window_when(const std::function<bool(const ShownWindow&)>& ready,
                     std::chrono::milliseconds timeout, ShownWindow& seen,
                     const std::string& title = kMainTitle);
    // The main window once it meets `ready`; when it does not within `timeout`, a failed
    // expectation listing what it showed, and the last one seen.
    ShownWindow window_when(const std::function<bool(const ShownWindow&)>& ready,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));

  private:
    std::filesystem::path folder_;
    long long next_ = 1;
};

}  // namespace varnel::test
