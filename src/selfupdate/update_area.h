#pragma once
// The per-user update area (the updater's logs and its launch copies) and the names in it.
// Any thread.

#include <cstdint>
#include <filesystem>
#include <string>

namespace varnel::selfupdate {

struct HandoverPaths {
    std::filesystem::path log;            // <area>/logs/update_{ts}_{pid}.log
    std::filesystem::path launch_folder;  // <area>/updater-runtime/{ts}_{pid}_{uuid hex}
};
// `area` is <local app data>/VarnelUpdater; `timestamp` is "%Y%m%d_%H%M%S" local time.
HandoverPaths handover_paths(const std::filesystem::path& area, const std::string& timestamp,
                             std::int64_t pid, const std::string& uuid_hex);

}  // namespace varnel::selfupdate
