#include "selfupdate/update_area.h"

#include <fmt/format.h>

namespace varnel::selfupdate {

namespace fs = std::filesystem;

fs::path local_app_data_folder(const EnvLookup& env, bool windows_rules) {
    auto value = [&](const char* name) -> std::optional<fs::path> {
        auto v = env(name);
        if (!v || v->empty()) return std::nullopt;
        return fs::path(std::u8string(v->begin(), v->end()));
    };
    if (auto local = value("LOCALAPPDATA")) return *local;
    if (windows_rules) {
        auto home = value("USERPROFILE");
        if (!home) home = value("HOME");
        return home.value_or(fs::path()) / "AppData" / "Local";
    }
    if (auto data = value("XDG_DATA_HOME")) return *data;
    return value("HOME").value_or(fs::path()) / ".local" / "share";
}

HandoverPaths handover_paths(const fs::path& area, const std::string& timestamp, std::int64_t pid,
                             const std::string& uuid_hex) {
    return {area / "logs" / fmt::format("update_{}_{}.log", timestamp, pid),
            area / "updater-runtime" / fmt::format("{}_{}_{}", timestamp, pid, uuid_hex)};
}

}  // namespace varnel::selfupdate
