#pragma once
// The add-on controller of the add-on page: the installed version of every managed add-on in
// every flavour (or why there is none), the refresh of those cells, and the reinstall of one
// add-on on request, with the program check before it. Interface thread only; its update
// runs and checks go to workers, whose results come back through the dispatcher.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "addons/addon_view.h"
#include "addons/flavours.h"
#include "addons/update_flags.h"
#include "addons/versions.h"
#include "app/dialogs.h"
#include "app/dispatcher.h"
#include "app/life_token.h"
#include "app/service_config.h"

namespace varnel::addons {

// The version controller's part in a reinstall, and the program's restart; empty ones are
// skipped.
struct AddonHooks {
    std::function<void()> update_check_button;  // after a pre-reinstall check found a program
    std::function<void()> restart_app;
    std::function<void()> show_path_panel;  // the path controller's update_frame
};

struct AddonOptions {
    std::string version;                 // the running program's, for the program check
    std::filesystem::path program;       // the running executable
    std::filesystem::path download_dir;  // the "download" cache of the program folder
    service::ServiceConfig service;
    std::function<std::string()> token;  // the current login token; any thread
    std::set<std::string, std::less<>> allowed = PLUGIN_UPDATE_ALLOWLIST();
    std::chrono::milliseconds lock_release{200};
    std::uint64_t max_download_size = 0;  // 0: the run's own limit; only tests lower it
};

// Texts of the cells and buttons.
inline constexpr const char* kReinstallText = "重新安装";
inline constexpr const char* kReinstallClosedText = "重新安装（未开放）";

class AddonManagerFrame {
  public:
    // Draws every cell as the empty table would show it and the reinstall buttons.
    AddonManagerFrame(AddonView& view, Dialogs& dialogs, Dispatcher& dispatcher, AddonHooks hooks,
                      const PathTable& pathTbl, UpdateFlags& flags, AddonOptions options);
    ~AddonManagerFrame();
    AddonManagerFrame(const AddonManagerFrame&) = delete;
    AddonManagerFrame& operator=(const AddonManagerFrame&) = delete;

    // "刷新本地版本" and the path refresh; nothing while the refresh lock is set. `click` has
    // no effect on the outcome.
    void update_all_addon_ver(bool click = false);
    void update_addon_ver(std::string_view addon);
    void show_addon_installing(std::string_view addon);
    void reinstall_addon(std::string_view addon);
    void update_frame();

    bool refresh_locked() const { return refresh_lock_; }
    // What the last refresh read: flavour to version text, nothing for a .toc without a
    // usable version.
    const std::map<std::string, std::optional<std::string>>& versions(std::string_view addon) const;

  private:
    void set_button(std::string_view addon, const std::string& text, bool enabled);
    void pre_reinstall_check(const std::string& addon);
    void start_reinstall(const std::string& addon);

    AddonView& view_;
    Dialogs& dialogs_;
    Dispatcher& dispatcher_;
    AddonHooks hooks_;
    const PathTable& pathTbl_;
    UpdateFlags& flags_;
    AddonOptions options_;
    bool refresh_lock_ = false;
    bool refresh_pending_ = false;  // asked for while locked; runs at the release
    std::map<std::string, std::map<std::string, std::optional<std::string>>, std::less<>> found_;
    LifeToken life_;  // last: late results are dropped once the controller is gone
};

// The version in an add-on's .toc: the text after the first "## Version:" and the blanks that
// follow, to the end of that line. Nothing for a file that cannot be read, is not UTF-8, has no
// such line, an empty one or one longer than kMaxVersionText; `problem` then says why (for
// the log). Only the first kMaxTocRead bytes are read. Any thread.
inline constexpr std::size_t kMaxVersionText = 40;
inline constexpr std::size_t kMaxTocRead = 256 * 1024;
std::optional<std::string> read_toc_version(const std::filesystem::path& toc,
                                            std::string* problem = nullptr);

}  // namespace varnel::addons
