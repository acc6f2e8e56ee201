#pragma once
// An installation folder and an unpacked package on real files, and a byte-for-byte picture of
// a folder tree to compare before and after an update.

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "selfupdate/handover_routines.h"
#include "support/temp_dir.h"

namespace varnel::test {

// Relative path -> "file:<bytes>", "dir" or "link:<target>" for everything below `root`.
inline std::map<std::string, std::string> tree_picture(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> picture;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_symlink()) {
            picture[rel] = "link:" + fs::read_symlink(it->path()).string();
            it.disable_recursion_pending();
        } else if (it->is_directory()) {
            picture[rel] = "dir";
        } else {
            picture[rel] = "file:" + read_file(it->path());
        }
    }
    return picture;
}

// The errors this system reports for a file another program holds for now: in use, and
// locked.
inline std::error_code file_in_use_error() {
#ifdef _WIN32
    return {32, std::system_category()};  // ERROR_SHARING_VIOLATION
#else
    return std::make_error_code(std::errc::device_or_resource_busy);
#endif
}
inline std::error_code file_locked_error() {
#ifdef _WIN32
    return {33, std::system_category()};  // ERROR_LOCK_VIOLATION
#else
    return std::make_error_code(std::errc::text_file_busy);
#endif
}

// `path` as the updater writes it into its log.
inline std::string shown(const std::filesystem::path& path) {
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

struct UpdateFolders {
    TempDir temp;
    std::filesystem::path install = temp / "install";
    std::filesystem::path package =
        temp / "VarnelUpdater_update_x" / "VarnelUpdater_extracted" / "VarnelUpdater";

    // The installed program: executable, runtime and the user's own files beside them.
    void make_installation(const std::string& exe_name = selfupdate::app_executable_name()) {
        write_file(install / exe_name, "old program");
        write_file(install / "_internal" / "icon" / "icon.ico", "old icon");
        write_file(install / "_internal" / "old_only.dat", "gone after update");
        write_file(install / "_internal" / "updater" / selfupdate::updater_executable_name(),
                   "old updater");
        write_file(install / "config.json", "{\"auto_sync\": true}");
        write_file(install / "logs" / "app.log", "old log line\n");
        write_file(install / "Varnel_Backups" / "20260101" / "Corvane.lua", "backup");
    }

    void make_package(const std::string& exe_name = selfupdate::app_executable_name(),
                      bool with_updater = true) {
        write_file(package / exe_name, "new program");
        write_file(package / "_internal" / "icon" / "icon.ico", "new icon");
        write_file(package / "_internal" / "overview_icons" / "class.png", "png");
        if (with_updater) {
            write_file(package / "_internal" / "updater" / selfupdate::updater_executable_name(),
                       "new updater");
        }
        write_file(package / "README.txt", "not installed");
    }
};

}  // namespace varnel::test
