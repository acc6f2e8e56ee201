#pragma once
// What the tray program and the updater program share for the hand-over: the executable names,
// the choice of the updater program to launch, and the environment of programs they start.
// Any thread.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace varnel::selfupdate {

// "VarnelUpdater.exe" on Windows, "VarnelUpdater" on Linux.
std::string app_executable_name();
// The former name of the same program: "VarnelVIP.exe" / "VarnelVIP".
std::string legacy_executable_name();
// "updater.exe" / "updater".
std::string updater_executable_name();

inline constexpr std::string_view kAppName = "VarnelUpdater";
inline constexpr std::string_view kLegacyAppName = "VarnelVIP";

// A package or an installation that lacks what the hand-over needs.
class HandoverError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `source_dir/_internal/updater/updater(.exe)` when that file exists (the package's own, newer
// one), else the installed `target_dir/_internal/updater/updater(.exe)`; throws HandoverError
// when neither exists.
std::filesystem::path find_updater_executable(const std::filesystem::path& target_dir,
                                              const std::filesystem::path& source_dir);

// The environment for a program started by either program: a copy of the caller's own. Our
// packaging unpacks nothing at run time and passes no runtime state through the environment,
// so the copy needs no change for the child to start independently.
platform::Environment independent_frozen_environment();

}  // namespace varnel::selfupdate
