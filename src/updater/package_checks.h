#pragma once
// Checks of the unpacked package and the installation folder, made before anything changes.
// Single-threaded.

#include <filesystem>
#include <string>

namespace varnel::updater {

// The executable name to install: the first of the current name, `current_executable_name`
// and the former name that is a file in `source`. Throws UpdateError otherwise.
std::string select_package_executable(const std::filesystem::path& source,
                                      const std::string& current_executable_name);

// Both folders exist (else the system's not-found error) and are folders, neither contains
// the other, and `source` holds a file, `executable_name`, the folder `_internal` and the
// updater program `_internal/updater/updater(.exe)`. Throws UpdateError naming the first
// problem.
void validate_paths(const std::filesystem::path& source, const std::filesystem::path& target,
                    const std::string& executable_name);

// True when `inner` equals `outer` or lies below it (both absolute and resolved).
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace varnel::updater
