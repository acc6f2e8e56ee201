#pragma once
// Character snapshots: every character of every account's Corvane.lua, read only when the file
// changed. SnapshotStore::scan runs on the overview's snapshot worker, one scan at a time; the
// records it returns are immutable and may be handed to the interface thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addons/flavours.h"
#include "overview/column.h"
#include "overview/lua_value.h"

namespace varnel::overview {

// Flavour display names of the overview, in flavour order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> VERSIONS = {{
    {"forever", "无限服"},
    {"retail", "正式服"},
    {"classic", "熊猫人"},
    {"titan", "时光服"},
    {"anniversary", "燃烧的远征"},
    {"era", "经典旧世"},
}};
// The display name, or the key itself for an unknown flavour.
std::string_view version_name(std::string_view version);

// The per-character detail sources, in this order.
inline constexpr std::array<std::string_view, 8> DETAIL_SOURCES = {
    "bag",   "tradeSkillCooldown", "QuestCD", "worldBossCD", "legendaryCloak", "buffCD",
    "equip", "roleOverviewNote"};
// The file-wide settings tables.
inline constexpr std::array<std::string_view, 4> SETTINGS_TABLES = {"options", "FBCDchoice",
                                                                    "MONEYchoice", "SKILLchoice"};

inline constexpr std::uintmax_t MAX_SAVED_VARIABLES_BYTES = 64ull * 1024 * 1024;

struct Character {
    std::string version;
    std::string account;
    std::int64_t realm_id = 0;
    std::string realm;
    std::string name;
    LuaTable info;
    LuaTable money;
    std::vector<LuaTable> raids;
    double saved_at = 0;
    LuaTable metadata;
    std::array<LuaValue, DETAIL_SOURCES.size()> details;  // nil where absent
    std::array<LuaTable, SETTINGS_TABLES.size()> settings;
    LuaDocumentPtr document;  // keeps every view above alive

    // A detail source by name (nil when absent or unknown).
    LuaValue detail(std::string_view source) const;
    // detail() through table().
    LuaTable detail_table(std::string_view source) const { return table(detail(source)); }
    // A settings table by name (empty when unknown).
    LuaTable setting(std::string_view name) const;
};

// The characters of one parsed file, realms ascending, names in code point order.
std::vector<Character> characters_from_db(const LuaDocumentPtr& db, std::string_view version,
                                          std::string_view account, double saved_at);

// The character's running lockouts for a raid column, in stored order.
std::vector<LuaTable> active_raids(const Character& row, const ColumnSpec& spec, double now);
std::vector<LuaTable> active_raids(const Character& row, const ColumnSpec& spec);

struct ScanResult {
    std::vector<Character> characters;
    std::vector<std::string> problems;
};

class SnapshotStore {
  public:
    struct Options {
        // How long a changed file must stay unchanged while it is read.
        std::chrono::milliseconds stability_wait{150};
        // Called after the first status of a changed file, before the wait.
        std::function<void(const std::filesystem::path&)> before_read;
    };

    SnapshotStore();
    explicit SnapshotStore(Options options);

    ScanResult scan(const addons::PathRows& paths);

    // Files actually read (not served from the cache) by the last scan.
    std::size_t files_read() const { return files_read_; }

  private:
    struct Signature {
        std::int64_t mtime_ns = 0;
        std::uintmax_t size = 0;
        bool operator==(const Signature&) const = default;
    };
    struct Entry {
        Signature signature;
        std::vector<Character> characters;
        bool present = false;
    };
    using CacheKey = std::pair<std::string, std::filesystem::path>;  // flavour, file

    std::vector<Character> read_file(const std::string& version, const std::string& account,
                                     const std::filesystem::path& file, Signature& signature);

    Options options_;
    std::map<CacheKey, Entry> cache_;
    std::size_t files_read_ = 0;
};

}  // namespace varnel::overview
