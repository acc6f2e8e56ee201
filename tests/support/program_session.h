#pragma once
// The built tray program as a desktop test starts it: a program folder of its own, the stand-in
// service it trusts, per-user folders of its own and a private X server (with a tray host, and
// with a window manager when asked), plus the few waits every such test needs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/x_session.h"

namespace varnel::test {

// The main window's title (name and version of the built program).
inline const std::string kMainWindowTitle = "VarnelUpdater v2.7.0";

// The built program `built` under `exe_name` in `folder`, plus its icon. Default: the shipped
// program of this build tree.
std::filesystem::path install_program_copy(const std::filesystem::path& folder,
                                           const std::string& exe_name = "VarnelUpdater",
                                           const std::filesystem::path& built = {});

// The program's log in its program folder (empty while there is none).
std::string program_log(const std::filesystem::path& folder);

// The program's outside world: the stand-in it trusts, per-user folders under `user_folder`.
std::map<std::string, std::string> program_env(const StandInService& service,
                                               const std::filesystem::path& user_folder);

// A token the service accepts, stored as a previous sign-in would have.
bool store_accepted_token(StandInService& service, const std::filesystem::path& user_folder);

// Whether two 0xRRGGBB colours differ by at most `tolerance` in each channel.
bool colour_near(std::uint32_t a, std::uint32_t b, int tolerance = 6);

class ProgramSession {
  public:
    // Which program: the shipped one, or its probed test build (never packaged), whose clock
    // runs VARNEL_TEST_TIME_SCALE times faster and whose widget probe answers in probe_folder()
    // (the test's side: tests/ui/probe/program_probe.h).
    enum class Build { shipped, probed };

    explicit ProgramSession(bool with_tray = true, bool with_window_manager = false,
                            Build build = Build::shipped);
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    TempDir dir;
    XSession x;

    StandInService& service() { return *service_; }
    // Ends the stand-in: every later call of the program fails to connect.
    void stop_service() { service_.reset(); }

    // The default program folder and the per-user folders.
    std::filesystem::path app() const { return dir / "app"; }
    std::filesystem::path user() const { return dir / "user"; }
    // The program copy in app(), installed on first use.
    const std::filesystem::path& program();
    // The built executable of the chosen build.
    std::filesystem::path built_program() const;
    // Where the probed build's widget probe takes requests.
    std::filesystem::path probe_folder() const { return dir / "probe"; }
    // Stores a token the service accepts: the program then goes straight to the shell.
    void sign_in_before();

    // Starts program() with `args` and `env` on top of the X server's and the program's outside
    // world. Its output goes to dir/"output.txt".
    std::unique_ptr<ChildProcess> start(std::vector<std::string> args = {},
                                        const std::map<std::string, std::string>& env = {});
    // The same for another program copy `exe`.
    std::unique_ptr<ChildProcess> start_copy(const std::filesystem::path& exe,
                                             std::vector<std::string> args = {},
                                             const std::map<std::string, std::string>& env = {});

    // The process's main window once it is mapped (a failed expectation and 0 when it does not
    // come within 15 s).
    XSession::Window main_window(ChildProcess& p);
    // The process's icon in the tray host (the same on failure).
    XSession::Window tray_icon(ChildProcess& p);
    // Opens the tray icon's menu and picks the entry at `index` (0: show/hide, 1: restart,
    // 2: quit).
    void tray_menu(XSession::Window tray, int index);
    // The instance that a restart of `old_pid` started (not a child of this test; it is killed
    // with the session): the process of a main window that is not `old_pid`'s.
    std::optional<long> restarted_instance(
        long old_pid, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool shown(ChildProcess& p) { return x.window_named(p.pid(), kMainWindowTitle).has_value(); }

    // Waits for the program's pending sign-in at the service and plays the phone's scan of its
    // code; false when none came within `timeout`.
    bool scan_pending_login(std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // The log of the program in app().
    std::string log() const { return program_log(app()); }
    bool wait_for_log(const std::string& text, std::chrono::milliseconds timeout);
    std::string output() const;

    // Saves the screen rectangle as <name>.png into VARNEL_TEST_SHOTS when that is set, for
    // looking at what a test saw.
    void screenshot(const std::string& name, const XSession::Rect& area);

  private:
    std::unique_ptr<StandInService> service_;
    Build build_;
    std::filesystem::path program_;
    std::vector<long> adopted_;
};

}  // namespace varnel::test
