#pragma once
// The tray program's start-up and exit decisions that need no window: switches, the restart
// hand-over, the single-instance rule's inputs and outcome, window centring. Any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::lifecycle {

inline constexpr std::string_view kBuildSmokeTest = "--build-smoke-test";
inline constexpr std::string_view kMinimized = "--minimized";
inline constexpr const char* kRestartParentPidVar = "VARNELUPDATER_RESTART_PARENT_PID";
inline constexpr std::chrono::seconds kRestartWait{15};

inline constexpr std::string_view kAlreadyRunningTitle = "程序已运行";
inline constexpr std::string_view kAlreadyRunningText =
    "程序已在系统托盘运行，请点击托盘图标操作。";
inline constexpr std::string_view kTrayName = "VarnelUpdater";
inline constexpr std::string_view kMenuToggle = "显示/隐藏窗口";
inline constexpr std::string_view kMenuRestart = "重启程序";
inline constexpr std::string_view kMenuQuit = "退出程序";
// The tray image when the icon file cannot be read: 32 by 32 of this colour.
inline constexpr unsigned char kFallbackIconRgb[3] = {69, 163, 255};

bool has_switch(const std::vector<std::string>& args, std::string_view name);

// Arguments for the restarted instance: these arguments without any "--minimized".
std::vector<std::string> restart_arguments(const std::vector<std::string>& args);

// "VarnelUpdater v2.7.0"
std::string window_title(std::string_view version);

// The two executables in the program folder that count as this program: the current name and
// the former one.
std::vector<std::filesystem::path> instance_executables(const std::filesystem::path& folder);

// What a second start does once another instance was found.
enum class ExistingInstanceAction {
    BringToFront,     // it shows a window: raise that one
    TellAlreadyRuns,  // it is hidden in the tray: show the "already running" dialog
};
ExistingInstanceAction existing_instance_action(std::size_t visible_windows);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
// Top-left corner that centres a window of `width` by `height` in a monitor's work area,
// never left of or above it.
Rect center_in_work_area(const Rect& work_area, int width, int height);

}  // namespace varnel::lifecycle
