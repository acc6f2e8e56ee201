#pragma once
// The Windows tray program of the cross build as the desktop tests under Wine run it: unpacked
// from the Windows package into a folder of the test, in a Wine prefix shared by the suite, on a
// private X server with a real tray host, against the stand-in service over HTTPS, driven like
// a user would through xdotool. The test's thread owns the fixture.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/wine_prefix.h"
#include "support/x_session.h"

namespace varnel::test {

// "VarnelUpdater v<this build's version>".
extern const std::string kWindowsTitle;

class WindowsProgram : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A token the service accepts, stored as an earlier sign-in would have: no web engine is
    // needed (Wine has none), the program goes straight to the signed-in page.
    void sign_in_before();
    // Starts the installed program; `ca_file` replaces the stand-in's authority file.
    std::unique_ptr<ChildProcess> start(std::vector<std::string> args = {},
                                        const std::filesystem::path& ca_file = {});
    std::string log_text();
    XSession::Window main_window(ChildProcess& p);
    XSession::Window icon();
    // Waits until the program's log has `text`.
    bool log_shows(const std::string& text, std::chrono::milliseconds timeout);
    // Opens the tray menu with a right click and picks the entry at `index` (0: show/hide,
    // 1: restart, 2: quit) with the mouse: Wine's menus take no keys sent to the X server.
    void tray_menu(ChildProcess& p, XSession::Window tray, int index);
    // Saves the window into the Windows build's screenshots folder.
    void screenshot(XSession::Window w, const std::string& name);
    // The left edge of the header's navigation bar (0 while none is drawn) and the middle of
    // its button `index` (0 add-ons, 1 sync, 2 backups, 3 settings, 4 help).
    int nav_left(const XSession::Rect& window);
    std::pair<int, int> nav_button(const XSession::Rect& window, int left, std::size_t index);

    // The prefix's own folders as this machine sees them, and a Windows name for a path in
    // its drive C: ("C:\\…").
    static std::filesystem::path drive_c();
    static std::string c_path(const std::filesystem::path& under_drive_c);

    static inline TempDir prefix_dir_;
    static inline WinePrefix* prefix_ = nullptr;
    TempDir dir;
    std::filesystem::path install = dir / "VarnelUpdater";
    StandInService service;
    XSession x{true};
};

}  // namespace varnel::test
