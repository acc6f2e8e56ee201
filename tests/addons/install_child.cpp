// Runs one real installation of a cached package into the flavours found under a game folder;
// started by the crash and failure tests, with the fault library preloaded.
//   install_child GAME_ROOT PROGRAM_DIR ADDON VERSION
// Prints "OK", or the user text of the failure and its recorded detail; exit 0 or 1.
#include <iostream>

#include "addons/addons_update_manager.h"
#include "addons/flavours.h"

int main(int argc, char** argv) {
    using namespace varnel::addons;
    namespace fs = std::filesystem;
    if (argc != 5) return 2;
    const fs::path root = argv[1], program = argv[2];
    const std::string addon = argv[3], version = argv[4];
    PathTable table;
    PathRows rows;
    for (auto f : kFlavours)
        if (auto record = check_path_is_wow(root / std::string(addon_dir_name(f)), f))
            rows.emplace_back(std::string(f), *record);
    table.replace(rows);
    AddonsUpdateManager::Options options;
    options.pathTbl = &table;
    options.download_dir = program / "download";
    AddonsUpdateManager manager(options);
    manager.update_info().push_back({addon, {"https://127.0.0.1/none.zip", version}});
    if (manager.download_and_install(addon)) {
        std::cout << "OK\n";
        return 0;
    }
    std::cout << format_install_failure_message(manager.install_failures()) << "\n";
    for (const auto& [name, text] : manager.install_failures()) std::cout << text << "\n";
    return 1;
}
