#pragma once
// A fresh Wine prefix for tests that run the Windows programs of the cross build on this
// machine: booted once in its own folder, its processes ended with it. Paths of this machine
// reach Windows programs through drive Z:. The test's thread owns the object.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace varnel::test {

class WinePrefix {
  public:
    // Boots a prefix in `folder` (created); throws when Wine cannot.
    explicit WinePrefix(const std::filesystem::path& folder);
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    // What every Wine process of this prefix needs in its environment.
    std::map<std::string, std::string> env() const;
    const std::filesystem::path& folder() const { return folder_; }
    // The prefix user's folders, as this machine sees them.
    std::filesystem::path roaming_folder() const;  // %APPDATA%
    std::filesystem::path local_folder() const;    // %LOCALAPPDATA%
    std::filesystem::path startup_folder() const;  // the user's Startup folder, as Wine spells it

    // Starts the Windows program `exe` (a path of this machine) under Wine; `env_changes` as for
    // ChildProcess, on top of env(). The child is the Windows process itself: its exit code is
    // the program's.
    std::unique_ptr<ChildProcess> start(const std::filesystem::path& exe,
                                        const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& env_changes = {},
                                        const std::filesystem::path& output_file = {}) const;
    // Ends every process of the prefix (programs the tested ones started included).
    void end_all() const;

  private:
    std::filesystem::path folder_;
    std::filesystem::path user_;
};

// The name a Windows program gives `path` of this machine: "Z:\\…".
std::string windows_path(const std::filesystem::path& path);

// The folder of the Windows cross build whose programs the tests run (VARNEL_WINDOWS_BUILD_DIR).
std::filesystem::path windows_build_dir();

}  // namespace varnel::test
