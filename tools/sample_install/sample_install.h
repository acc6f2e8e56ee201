#pragma once
// A sample game installation for tests and demos: the flavour folders with their game
// executables, and per account the saved-variables files Corvane.lua and VarnelX.lua in the
// game's own layout, plus a game simulator that rewrites Corvane.lua the way the game does at
// logout. Link the CMake target `varnel_sample_install`. Plain functions; any thread, each
// call on its own folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sample_install/lua_writer.h"

namespace varnel::sample {

struct SampleCharacter {
    std::int64_t realm_id = 0;
    std::string realm;  // display name, written to realmName
    std::string name;
    std::string class_token;  // MAGE, PRIEST, ...
    int level = 80;
    double item_level = 0;
    std::int64_t money = 0;  // gold
    // Bosses killed in the character's running raid lockout (of 4); unset, it moves with the
    // character's place in its account and the file's generation.
    std::optional<int> raid_kills;
};

struct SampleAccount {
    std::string name;  // the account folder under WTF/Account
    std::vector<SampleCharacter> characters;
};

// The game's folder and executable of a flavour key ("_retail_", "Wow.exe", ...).
std::string_view flavour_folder(std::string_view wowType);
std::string_view flavour_executable(std::string_view wowType);
extern const std::vector<std::string> kAllFlavours;  // table order

struct SampleOptions {
    std::vector<std::string> flavours = {"retail", "classic", "titan", "era"};
    std::vector<SampleAccount> accounts;  // empty: default_accounts()
    // Add-ons already installed in every flavour: name to the version in its .toc.
    std::map<std::string, std::string> installed_addons;
    std::int64_t now = 0;  // the data's clock in seconds since 1970; 0: the current time
};

struct SampleInstall {
    std::filesystem::path root;  // ".../World of Warcraft"
    std::vector<std::string> flavours;
    std::vector<SampleAccount> accounts;
    std::int64_t now = 0;

    std::filesystem::path flavour_dir(std::string_view wowType) const;
    std::filesystem::path saved_variables(std::string_view wowType, std::string_view account,
                                          std::string_view file = "Corvane.lua") const;
};

// Three accounts over two realms, Chinese and Latin names, several classes.
std::vector<SampleAccount> default_accounts();

// Creates "<parent>/World of Warcraft" with every flavour of `options`. Throws on failure.
SampleInstall create_sample_install(const std::filesystem::path& parent,
                                    const SampleOptions& options = {});

// The Corvane table of one account as the in-game add-on saves it. `generation` moves what
// changes between logins (money, currencies, lockout kills, timestamps).
LuaTable corvane_table(const SampleAccount& account, std::string_view wowType, std::int64_t now,
                       int generation = 0);
std::string corvane_lua(const SampleAccount& account, std::string_view wowType, std::int64_t now,
                        int generation = 0);
std::string varnelx_lua(const SampleAccount& account, std::string_view wowType);

struct LogoutOptions {
    int writes = 5;                       // pieces the text is written in
    std::chrono::milliseconds pause{15};  // between pieces
    bool keep_backup = true;              // the game's "<file>.bak" copy of the old file
};

// Rewrites `file` with `text` as the game does at logout: copies the old file to
// "<file>.bak", then truncates the file in place and writes the text in several flushed
// pieces with pauses, so a watcher sees a burst of changes and a reader in between sees a
// partial file. Not atomic, on purpose.
void simulate_logout(const std::filesystem::path& file, std::string_view text,
                     const LogoutOptions& options = {});
// One logout of `account` in `wowType`: writes the account's next `generation` of
// Corvane.lua through simulate_logout and returns the text written.
std::string simulate_account_logout(const SampleInstall& install, std::string_view wowType,
                                    std::string_view account, int generation,
                                    const LogoutOptions& options = {});

}  // namespace varnel::sample
