#pragma once
// The per-user update area (the updater's logs and its launch copies) and the names in it.
// Any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace varnel::selfupdate {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The user's local application data folder. Windows rules: LOCALAPPDATA, or AppData/Local in
// the home folder (USERPROFILE, else HOME) when it is unset or empty. Linux rules: LOCALAPPDATA
// when set (as under Wine), else XDG_DATA_HOME, else .local/share in HOME.
std::filesystem::path local_app_data_folder(const EnvLookup& env, bool windows_rules);
// The same for this process and this system.
std::filesystem::path local_app_data_folder();

struct HandoverPaths {
    std::filesystem::path log;            // <area>/logs/update_{ts}_{pid}.log
    std::filesystem::path launch_folder;  // <area>/updater-runtime/{ts}_{pid}_{uuid hex}
};
// `area` is <local app data>/VarnelUpdater; `timestamp` is "%Y%m%d_%H%M%S" local time.
HandoverPaths handover_paths(const std::filesystem::path& area, const std::string& timestamp,
                             std::int64_t pid, const std::string& uuid_hex);

}  // namespace varnel::selfupdate
