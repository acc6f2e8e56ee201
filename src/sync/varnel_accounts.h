#pragma once
// The writers of the generated data add-on CorvaneDB: its TOC and its loader. Any thread; TOC
// writes of one folder take turns, so the TOC written last lists every account file present.
// Errors of the operating system reach the caller.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "addons/flavours.h"
#include "app/settings.h"

namespace varnel::sync {

class VarnelAccounts {
  public:
    VarnelAccounts(const addons::PathTable& paths, const settings::SettingsStore& settings);

    // The TOC text for `folder`: the fixed header, then one line per account data file in
    // the folder (listing order) whose account is present in the flavour's selection.
    // Throws when the folder cannot be listed.
    std::string GetTocText(const std::filesystem::path& folder, std::string_view wowType) const;
    // Writes CorvaneDB.toc atomically with that text; on return the TOC on disk was listed
    // after the call began.
    void SaveToc(const std::filesystem::path& folder, std::string_view wowType);
    // Writes the loader CorvaneDB.lua atomically.
    void SaveVarnelAccountsLua(const std::filesystem::path& folder);
    // Loader, then TOC, for every flavour of pathTbl in its order.
    void UpdateAddon();

    static std::string_view loader_text();

  private:
    // The TOC writes of one folder: they take turns, and a request that a TOC listed after it
    // has already answered returns at once (many account files written together cost a few
    // TOC writes, not one each).
    struct TocTurn {
        std::mutex turn;
        std::uint64_t requested = 0;  // under locks_mutex_
        std::uint64_t written = 0;    // under turn: requests up to here are on disk
    };
    std::shared_ptr<TocTurn> toc_turn(const std::filesystem::path& folder);

    const addons::PathTable& paths_;
    const settings::SettingsStore& settings_;
    std::mutex locks_mutex_;
    std::map<std::filesystem::path, std::shared_ptr<TocTurn>> toc_turns_;
};

}  // namespace varnel::sync
