#pragma once
// The stand-in's catalogue: program releases and add-on packages, read from a scenario (JSON)
// and turned into served files. Built on one thread, then shared read-only.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnel::stand_in {

struct Release {
    std::string name;  // add-on name, or "VarnelUpdater" for the program
    std::string version;
    std::string url;     // as listed; "{base}" stands for the service's base address
    std::string sha256;  // of the package, lower-case hex; empty without a package
    nlohmann::json raw;  // when set, listed verbatim instead of the built entry
};

struct Catalogue {
    std::vector<Release> programs;  // first is the current release
    std::vector<Release> addons;
    // Served package files by request path ("/files/...").
    std::map<std::string, std::shared_ptr<const std::string>> files;
    nlohmann::json user = {{"id", 10086}, {"nickname", "测试玩家"}};
    std::int64_t token_lifetime = 30LL * 24 * 3600;  // seconds
    nlohmann::json cloud_types;                      // the typelist answer
    nlohmann::json scenario;                         // as given
};

// Builds the catalogue: every add-on or program without a ready package gets a ZIP built
// from its `source_dir`, its `files` map, or a minimal default, written under `work_dir`.
// Relative paths in the scenario are taken against `scenario_dir`. Throws on bad input.
Catalogue build_catalogue(const nlohmann::json& scenario, const std::filesystem::path& work_dir,
                          const std::filesystem::path& scenario_dir);

// The catalogue used when no scenario is given.
nlohmann::json default_scenario();

// A ZIP archive with the given members (a name ending in "/" is a folder), in that order.
void write_zip(const std::filesystem::path& file,
               const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace varnel::stand_in
