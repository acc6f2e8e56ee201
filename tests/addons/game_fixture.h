#pragma once
// A game installation in a temporary folder: flavour folders with their executables, pathTbl
// filled from them, and helpers to place and read add-on folders.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "addons/flavours.h"
#include "support/temp_dir.h"

namespace varnel::test {

class GameFixture {
  public:
    explicit GameFixture(const std::vector<std::string>& flavours);

    std::filesystem::path root() const { return dir_.path() / "World of Warcraft"; }
    std::filesystem::path flavour_dir(const std::string& wow_type) const;
    std::filesystem::path addons(const std::string& wow_type) const;
    const std::filesystem::path& temp() const { return dir_.path(); }

    // Writes <AddOns>/<addon>/<addon>.toc with the version and one file naming it.
    void install(const std::string& wow_type, const std::string& addon, const std::string& version);
    // The version line of that .toc, "" when missing; also checks the marker file matches.
    std::string installed_version(const std::string& wow_type, const std::string& addon) const;

    addons::PathTable table;

  private:
    TempDir dir_;
};

// An extracted add-on folder as the installation receives it: <dir>/extracted/<addon> with its
// .toc naming `version`, a file at the top and one in a subfolder.
std::filesystem::path make_source(const std::filesystem::path& dir, const std::string& addon,
                                  const std::string& version);

// Every entry under `folder` (links not followed) with file contents, for before/after checks.
std::map<std::string, std::string> tree(const std::filesystem::path& folder);

}  // namespace varnel::test
