#include "selfupdate/update_area.h"

#include <fmt/format.h>

namespace varnel::selfupdate {

namespace fs = std::filesystem;

HandoverPaths handover_paths(const fs::path& area, const std::string& timestamp, std::int64_t pid,
                             const std::string& uuid_hex) {
    return {area / "logs" / fmt::format("update_{}_{}.log", timestamp, pid),
            area / "updater-runtime" / fmt::format("{}_{}_{}", timestamp, pid, uuid_hex)};
}

}  // namespace varnel::selfupdate
