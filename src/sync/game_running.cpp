#include "sync/game_running.h"

#include "app/process_matching.h"
#include "sync/constants.h"

namespace varnel::sync {

namespace fs = std::filesystem;

std::vector<std::string> running_games(const addons::PathTable& paths) {
    auto rows = paths.snapshot();
    std::vector<std::string> running;
    for (const auto& [wowType, record] : *rows) {
        // addonPath is <folder>/Interface/AddOns.
        fs::path executable = record.addonPath.parent_path().parent_path() /
                              path_of(addons::game_executable_name(wowType));
        if (!find_matching_processes(executable).empty()) running.push_back(wowType);
    }
    return running;
}

}  // namespace varnel::sync
