#pragma once
// The test's side of the widget probe in the program's test build (probe_protocol.h): asks for
// the windows and widgets the program shows and finds them by text and kind. Blocking; the
// test's thread only.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::test {

struct ShownWidget {
    std::string kind;  // the widget's class: "Label", "Button", "AppleSwitch", ...
    std::string text;
    std::string fg;  // "#rrggbb", when the widget has one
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

    // The first widget with exactly this text (and of this kind, when given).
    std::optional<ShownWidget> find(const std::string& text, const std::string& kind = {}) const;
    // Every widget of `kind`, top to bottom.
    std::vector<ShownWidget> of_kind(const std::string& kind) const;
    // The widget of `kind` on the same row as the widget with text `text` (their vertical
    // middles within a few pixels), the nearest to its right.
    std::optional<ShownWidget> beside(const std::string& text, const std::string& kind) const;
};

class ProgramProbe {
  public:
    // `folder`: the program's VARNEL_TEST_PROBE_DIR (made here).
    explicit ProgramProbe(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    // Every window the program shows now; nothing when it does not answer within `timeout`.
    std::optional<std::vector<ShownWindow>> windows(
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The shown window whose title starts with `title`.
    std::optional<ShownWindow> window(const std::string& title);

  private:
    std::filesystem::path folder_;
    long long next_ = 1;
};

}  // namespace varnel::test
