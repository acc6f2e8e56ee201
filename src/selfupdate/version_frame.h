#pragma once
// The version controller behind the footer's "检查更新": the program check (on a worker),
// "立即更新" once a newer program exists, the restart into it, and otherwise the add-on update
// pass over every configured flavour. The update poll and a newly chosen game path run the
// same check silently. Interface thread only; workers post their results back.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "addons/flavours.h"
#include "addons/update_flags.h"
#include "app/dialogs.h"
#include "app/dispatcher.h"
#include "app/life_token.h"
#include "app/service_config.h"
#include "app/settings.h"
#include "selfupdate/version_view.h"

namespace varnel::selfupdate {

// What the version controller asks of its siblings and of the program; empty ones are skipped.
struct VersionHooks {
    std::function<bool()> restart_app;           // false: the new instance could not be started
    std::function<void()> update_all_addon_ver;  // the cells of every add-on
    std::function<void(std::string_view addon)> show_addon_installing;
    std::function<void(std::string_view text)> set_base_status;  // the footer's base text
    std::function<void()> clear_notice;
    std::function<void()> sync_access_state;  // the shell's navigation and overview button
};

struct VersionOptions {
    std::string version;                   // the running program's
    std::filesystem::path program;         // the running executable
    std::filesystem::path program_folder;  // checked for an AddOns folder
    std::filesystem::path download_dir;    // the add-on package cache
    service::ServiceConfig service;
    std::function<std::string()> token;  // the current login token; any thread
    std::chrono::milliseconds restart_delay{1000};
    std::uint64_t max_download_size = 0;  // 0: the run's own limit; only tests lower it
};

inline constexpr const char* kLocationWarning =
    "检测到软件被放置在魔兽世界插件目录，这会导致运行错误。请你把软件放到桌面、D盘或其他位置";

// True when a component of `folder` is `AddOns`; letter case counts only where the file system
// keeps it apart (`fold_case` on Windows).
#ifdef _WIN32
inline constexpr bool kFoldPathCase = true;
#else
inline constexpr bool kFoldPathCase = false;
#endif
bool inside_addon_folder(const std::filesystem::path& folder, bool fold_case = kFoldPathCase);

class VersionFrame {
  public:
    using Done = std::function<void()>;

    // Applies the button table, then the program-location warning, then update_frame.
    VersionFrame(VersionView& view, Dialogs& dialogs, Dispatcher& dispatcher, VersionHooks hooks,
                 settings::SettingsStore& settings, const addons::PathTable& pathTbl,
                 addons::UpdateFlags& flags, VersionOptions options);
    ~VersionFrame();
    VersionFrame(const VersionFrame&) = delete;
    VersionFrame& operator=(const VersionFrame&) = delete;

    // The program check; the button passes both flags on, the update poll and the path chooser
    // both off. `done` runs once on the interface thread when the whole flow is over (also
    // when it did nothing).
    void check_update(bool restart = true, bool show_tooltip = true, Done done = {});
    void on_no_update(bool restart, bool show_tooltip, bool found_new, Done done = {});
    void update_all_addon(bool show_tooltip = true, Done done = {});
    void update_check_button();
    void update_frame();

    bool is_updating() const { return is_updating_; }
    bool has_update() const { return flags_.has_update; }

  private:
    void set_flags(bool on);

    VersionView& view_;
    Dialogs& dialogs_;
    Dispatcher& dispatcher_;
    VersionHooks hooks_;
    settings::SettingsStore& settings_;
    const addons::PathTable& pathTbl_;
    addons::UpdateFlags& flags_;
    VersionOptions options_;
    bool is_updating_ = false;
    LifeToken life_;  // last
};

}  // namespace varnel::selfupdate
