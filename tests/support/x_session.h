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
    // With `with_window_manager`, openbox manages the windows (bare Xvfb has no window manager,
    // so minimising, activation and frames behave differently there).
    explicit XSession(bool with_tray, bool with_window_manager = false);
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
    // Whether the keyboard focus is on `w` or a window inside it (GTK focuses a child of its own).
    bool focus_within(Window w);
    // Takes the keyboard focus away from every window.
    void focus_nothing();

    void click(Window w, int button);

    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Where `w` is on the screen (root coordinates), without any frame around it.
    Rect geometry(Window w);
    // The colour of one screen pixel as 0xRRGGBB.
    std::uint32_t pixel(int x, int y);
    // The pixels of a screen rectangle, row by row, as 0xRRGGBB.
    std::vector<std::uint32_t> capture(const Rect& area);
    // Pointer input at screen positions.
    void mouse_move(int x, int y);
    void click_at(int x, int y);
    // Presses the first button at `from`, moves to `to` in a few steps, releases.
    void drag(int from_x, int from_y, int to_x, int to_y);
    // The ICCCM state the window manager gives the window: 1 normal, 3 iconic, 0 none.
    int wm_state(Window w);
    // _NET_FRAME_EXTENTS (left, right, top, bottom) as the window manager set them; empty when
    // it set none.
    std::vector<long> frame_extents(Window w);
    // Whether the window asked for no decorations (_MOTIF_WM_HINTS).
    bool undecorated(Window w);
    // Asks the window manager to activate `w`, as a task bar does.
    void activate(Window w);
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
    std::unique_ptr<ChildProcess> window_manager_;
};

}  // namespace varnel::test
