#pragma once
// The game flavours, their folders, executables and display names, and the shared table of
// resolved paths (pathTbl). Constants: any thread. PathTable: see below.

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel::addons {

// Flavour keys in the one order used everywhere.
inline constexpr std::array<std::string_view, 6> kFlavours = {"forever", "retail",      "classic",
                                                              "titan",   "anniversary", "era"};

std::string_view addon_dir_name(std::string_view wowType);        // "_retail_" ...
std::string_view game_executable_name(std::string_view wowType);  // "Wow.exe" ...
std::string_view display_name(std::string_view wowType);          // "正式服" ...
bool is_flavour(std::string_view key);

struct PathRecord {
    std::filesystem::path addonPath;  // <folder>/Interface/AddOns
    std::filesystem::path savePath;   // <folder>/Interface/AddOns/CorvaneDB
    std::filesystem::path wtfPath;    // <folder>/WTF/Account
};

// Flavour key to record, in flavour order, only valid flavours.
using PathRows = std::vector<std::pair<std::string, PathRecord>>;

// The folder test: the record for a valid game folder (missing subfolders are created).
std::optional<PathRecord> check_path_is_wow(const std::filesystem::path& path,
                                            std::string_view wowType);

// pathTbl. The interface thread replaces rows; any thread takes a snapshot, which stays whole
// and unchanged however the table changes afterwards.
class PathTable {
  public:
    std::shared_ptr<const PathRows> snapshot() const;
    std::optional<PathRecord> find(std::string_view wowType) const;
    void replace(PathRows rows);                                           // interface thread
    void set(std::string_view wowType, std::optional<PathRecord> record);  // interface thread

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const PathRows> rows_ = std::make_shared<PathRows>();
};

}  // namespace varnel::addons
