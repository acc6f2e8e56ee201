// The generated data add-on: TOC text and order, loader, stale account files, and TOC writes
// that take turns.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sync/listening.h"
#include "sync/varnel_accounts.h"
#include "sync_fixture.h"

namespace varnel::sync {
namespace {

namespace fs = std::filesystem;
using test::read_or_empty;
using test::write_file;

const std::string kHeader =
    "\n"
    "## Interface: 11508,11509,16001,20506,20507,30405,38001,38002,40402,50504,50505,50506,"
    "120000,120100,120105\n"
    "## Title: <CorvaneDB> |cff00BFFF多战网模块|r\n"
    "## Notes: 该模块由VarnelUpdater生成，使Corvane插件可以显示多战网角色。\n"
    "## IconTexture: Interface\\AddOns\\Corvane\\Media\\icon\\icon.png\n"
    "## Author: VarnelUpdater\n"
    "## RequiredDeps: Corvane\n"
    "## Version: 2.1.0\n"
    "\n"
    "CorvaneDB.lua\n";

// The names of `folder` in the order the system lists them.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(DataAddon, TocListsSelectedAccountFilesInListingOrder) {
    test::Game game;
    VarnelAccounts accounts(game.paths, *game.settings);
    fs::path folder = game.save_path();
    // Without account files: the header, ending in one line feed.
    EXPECT_EQ(accounts.GetTocText(folder, "retail"), kHeader);

    for (auto name : {"B", "A", "C", "Zed", "Unticked"}) game.select(name);
    game.select("Unticked", false);
    for (auto file : {"A.lua", "B.lua", "C.LUA", "Unticked.lua", "Zed.txt", "CorvaneDB.lua"})
        write_file(folder / file, "x");
    fs::create_directory(folder / "Zed.lua");  // a folder is no account file
    std::string expected = kHeader;
    for (const auto& name : listing(folder))
        if (name == "A.lua" || name == "B.lua" || name == "C.LUA") expected += "\n" + name;
    EXPECT_EQ(accounts.GetTocText(folder, "retail"), expected);
    EXPECT_EQ(expected.substr(kHeader.size() - 14, 15), "CorvaneDB.lua\n\n");
    EXPECT_NE(expected.back(), '\n');

    accounts.SaveToc(folder, "retail");
    EXPECT_EQ(read_or_empty(folder / "CorvaneDB.toc"), expected);
    // Other flavours' selections do not count.
    game.select("A", false);
    game.select("A", true, "classic");
    EXPECT_EQ(accounts.GetTocText(folder, "retail").find("A.lua"), std::string::npos);
}

TEST(DataAddon, TocFailsWithoutTheFolderAndUpdateAddonWritesEveryFlavour) {
    test::Game game({"retail", "era"});
    VarnelAccounts accounts(game.paths, *game.settings);
    fs::remove_all(game.save_path("era"));
    EXPECT_THROW(accounts.GetTocText(game.save_path("era"), "era"), fs::filesystem_error);
    EXPECT_THROW(accounts.SaveToc(game.save_path("era"), "era"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(game.save_path("era")));  // nothing created

    // The loader's write brings the folder back, so the TOC follows.
    accounts.UpdateAddon();
    for (auto flavour : {"retail", "era"}) {
        EXPECT_EQ(read_or_empty(game.save_path(flavour) / "CorvaneDB.toc"), kHeader);
        EXPECT_EQ(read_or_empty(game.save_path(flavour) / "CorvaneDB.lua"),
                  VarnelAccounts::loader_text());
    }
    EXPECT_NE(VarnelAccounts::loader_text().find("_CorvaneDB = _CorvaneDB or {}"),
              std::string::npos);
}

TEST(DataAddon, ListenAllRemovesOnlyStaleAccountFiles) {
    test::Game game;
    fs::path folder = game.save_path();
    fs::path wtf = game.record().wtfPath;
    game.saved("Kept");
    fs::create_directories(wtf / "Unticked");
    write_file(wtf / "LooseFile", "a file under WTF/Account also counts as a name");
    game.select("Kept");
    game.select("Gone");  // ticked, but its folder has vanished
    for (auto file : {"Kept.lua", "Unticked.lua", "LooseFile.lua", "Gone.lua", "Stale.LUA",
                      "Stale.lua.txt", "notes.txt", "CorvaneDB.lua"})
        write_file(folder / file, "x");
    fs::create_directory(folder / "Folder.lua");

    Listening listening(game.paths, *game.settings);
    listening.ListenAll();
    for (auto kept :
         {"Kept.lua", "Unticked.lua", "LooseFile.lua", "Stale.lua.txt", "notes.txt", "Folder.lua"})
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    for (auto gone : {"Gone.lua", "Stale.LUA"}) EXPECT_FALSE(fs::exists(folder / gone)) << gone;
    EXPECT_EQ(read_or_empty(folder / "CorvaneDB.lua"), VarnelAccounts::loader_text());
    // The TOC was written before the stale files went: it still names Gone.lua ...
    std::string toc = read_or_empty(folder / "CorvaneDB.toc");
    EXPECT_NE(toc.find("\nGone.lua"), std::string::npos);
    EXPECT_NE(toc.find("\nKept.lua"), std::string::npos);
    EXPECT_EQ(toc.find("Unticked.lua"), std::string::npos);
    // ... until the next TOC of the flavour.
    listening.accounts().SaveToc(folder, "retail");
    EXPECT_EQ(read_or_empty(folder / "CorvaneDB.toc").find("Gone.lua"), std::string::npos);
    // Only the ticked account with a SavedVariables folder is watched.
    EXPECT_EQ(listening.registered_pairs(), (std::vector<AccountPair>{{"retail", "Kept"}}));
}

TEST(DataAddon, ListenAllFailsBeforeStartingAnyWatcherWhenGeneratingFails) {
    test::Game game({"retail", "era"});
    game.select("Kept", true, "retail");
    game.saved("Kept", "retail");
    fs::remove_all(game.record("era").wtfPath);  // era's account folder cannot be listed
    Listening listening(game.paths, *game.settings);
    EXPECT_THROW(listening.ListenAll(), fs::filesystem_error);
    EXPECT_TRUE(listening.registered_pairs().empty());
}

TEST(DataAddon, ConcurrentTocWritesNeverLoseAnAccount) {
    test::Game game;
    VarnelAccounts accounts(game.paths, *game.settings);
    fs::path folder = game.save_path();
    constexpr int kAccounts = 8, kRounds = 60;
    for (int i = 0; i < kAccounts; ++i) game.select("A" + std::to_string(i));
    std::atomic<int> lost{0};
    for (int round = 0; round < kRounds && !lost; ++round) {
        for (int i = 0; i < kAccounts; ++i) fs::remove(folder / ("A" + std::to_string(i) + ".lua"));
        std::atomic<int> ready{0};
        std::vector<std::thread> writers;
        for (int i = 0; i < kAccounts; ++i) {
            writers.emplace_back([&, i] {
                const std::string name = "A" + std::to_string(i) + ".lua";
                ++ready;
                while (ready < kAccounts) std::this_thread::yield();  // start together
                write_file(folder / name, "x");                       // as a sync does:
                accounts.SaveToc(folder, "retail");  // the account file first, then the TOC
                // Whoever wrote the TOC on disk, possibly for another writer, listed it after
                // this file was written.
                if (read_or_empty(folder / "CorvaneDB.toc").find("\n" + name) == std::string::npos)
                    ++lost;
            });
        }
        for (auto& w : writers) w.join();
        std::string toc = read_or_empty(folder / "CorvaneDB.toc");
        for (int i = 0; i < kAccounts; ++i)
            if (toc.find("\nA" + std::to_string(i) + ".lua") == std::string::npos) ++lost;
    }
    EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace varnel::sync
