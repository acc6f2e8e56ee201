#pragma once
// A private X server (Xvfb) for one desktop test, optionally with the trayer tray host, and
// the few queries and inputs the tests need. Input goes through xdotool like a user's would.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace varnel::test {

class XSession {
  public:
    explicit XSession(bool with_tray);
    ~XSession();

    const std::string& display() const { return display_; }
    // Environment for programs started on this server.
    std::map<std::string, std::string> env() const { return {{"DISPLAY", display_}}; }

    using Window = std::uint64_t;
    // Top-level windows of `pid` that are mapped (not counting icons embedded in the tray).
    std::vector<Window> visible_windows(long pid);
    // The window of `pid` embedded in the tray host, if any.
    std::optional<Window> tray_icon(long pid);
    // Every icon embedded in the tray host, whichever process owns it (a Windows program's icon
    // under Wine belongs to Wine's shell process, not to the program).
    std::vector<Window> tray_icons();
    std::optional<Window> window_named(long pid, const std::string& utf8_name);
    std::string name(Window w);
    // The sizes (width, height) of the images in the window's icon (_NET_WM_ICON), sorted;
    // empty when the window has none.
    std::vector<std::pair<int, int>> icon_sizes(Window w);
    Window focused();
    // Takes the keyboard focus away from every window.
    void focus_nothing();

    void click(Window w, int button);
    void keys(const std::string& xdotool_keys);
    // Focuses `w` and presses Enter, as a user answering a dialog.
    void press_enter(Window w);
    // The window manager's close request (WM_DELETE_WINDOW), as a title-bar close sends it.
    void request_close(Window w);

  private:
    std::string xdotool(const std::string& args);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string display_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> tray_;
};

}  // namespace varnel::test
