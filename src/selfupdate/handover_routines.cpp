#include "selfupdate/handover_routines.h"

#include <fmt/format.h>

namespace varnel::selfupdate {

namespace fs = std::filesystem;

std::string app_executable_name() { return platform::executable_file_name(kAppName); }
std::string legacy_executable_name() { return platform::executable_file_name(kLegacyAppName); }
std::string updater_executable_name() { return platform::executable_file_name("updater"); }

fs::path find_updater_executable(const fs::path& target_dir, const fs::path& source_dir) {
    const std::string name = updater_executable_name();
    for (const fs::path& root : {source_dir, target_dir}) {
        fs::path candidate = root / "_internal" / "updater" / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    throw HandoverError(fmt::format("找不到独立更新器；当前安装和下载的更新包中都缺少 {}", name));
}

platform::Environment independent_frozen_environment() { return platform::Environment::current(); }

}  // namespace varnel::selfupdate
