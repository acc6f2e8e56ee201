// The sample game installation and the game simulator, checked against the game-folder test,
// the Lua interpreter, the saved-variables layout and real file-change events.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "addons/flavours.h"
#include "overview/lua_reader.h"
#include "sample_install/sample_install.h"
#include "support/temp_dir.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;
using namespace varnel::sample;

constexpr std::int64_t kNow = 1'798'000'000;

// Runs lua5.4 on `script` with `file` as its argument; the output, or the exit status on failure.
std::string run_lua(const TempDir& dir, const std::string& script, const fs::path& file) {
    write_file(dir / "check.lua", script);
    const std::string cmd =
        fmt::format("lua5.4 '{}' '{}' 2>&1", (dir / "check.lua").string(), file.string());
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start lua5.4");
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    if (status != 0) return fmt::format("lua failed ({}): {}", status, out);
    return out;
}

// Loads the file as data in an empty environment and lists the globals it assigned, then
// prints chosen values (strings as they decode, so escapes are checked too).
const char* kCheckScript = R"(
local env = {}
local chunk, err = loadfile(arg[1], "t", env)
if not chunk then error(err) end
chunk()
local names = {}
for k in pairs(env) do names[#names + 1] = k end
table.sort(names)
print("globals=" .. table.concat(names, ","))
local db = env.Corvane
local blocks = {}
for k, v in pairs(db) do if type(v) == "table" then blocks[#blocks + 1] = k end end
table.sort(blocks)
print("blocks=" .. table.concat(blocks, ","))
local ch = db.playerInfo[1001]["雪落无声"]
print("class=" .. ch.class .. " level=" .. ch.level .. " ilvl=" .. ch.iLevel)
print("note=" .. db.roleOverviewNote[1001]["雪落无声"])
print("offset=" .. db.options.offsetX .. " realm=" .. db.realmName[1002])
print("raids=" .. #db.RaidCD[1001]["雪落无声"] .. " first=" .. db.RaidCD[1001]["雪落无声"][1].fbId)
print("kills=" .. #db.RaidCD[1001]["雪落无声"][1].killInfo)
print("money=" .. db.MONEY[1001]["雪落无声"].money .. " currency=" .. db.MONEY[1001]["雪落无声"][3008].count)
print("main=" .. tostring(db.MONEY[1001]["雪落无声"].skill[171].isMain))
)";

TEST(SampleInstall, EveryFlavourPassesTheGameFolderTest) {
    TempDir dir;
    SampleOptions options;
    options.flavours = kAllFlavours;
    options.now = kNow;
    options.installed_addons = {{"Corvane", "1.0.0"}};
    const SampleInstall install = create_sample_install(dir.path(), options);
    EXPECT_EQ(install.root, dir / "World of Warcraft");

    for (const auto& wowType : kAllFlavours) {
        SCOPED_TRACE(wowType);
        const fs::path folder = install.flavour_dir(wowType);
        EXPECT_EQ(folder.filename(), addons::addon_dir_name(wowType));
        const auto record = addons::check_path_is_wow(folder, wowType);
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(fs::is_regular_file(record->addonPath / "Corvane" / "Corvane.toc"));
        for (const auto& account : install.accounts) {
            EXPECT_TRUE(fs::is_regular_file(record->wtfPath / account.name / "SavedVariables" /
                                            "Corvane.lua"));
            EXPECT_TRUE(fs::is_regular_file(record->wtfPath / account.name / "SavedVariables" /
                                            "VarnelX.lua"));
        }
    }
    // The folders are told apart: the classic folder is not the titan one.
    EXPECT_FALSE(addons::check_path_is_wow(install.flavour_dir("classic"), "titan"));
    EXPECT_FALSE(addons::check_path_is_wow(install.root, "retail"));
}

TEST(SampleInstall, OnlyTheFlavoursAskedForAreCreated) {
    TempDir dir;
    SampleOptions options;
    options.flavours = {"titan", "era"};
    const SampleInstall install = create_sample_install(dir.path(), options);
    std::set<std::string> folders;
    for (const auto& e : fs::directory_iterator(install.root))
        folders.insert(e.path().filename().string());
    EXPECT_EQ(folders, (std::set<std::string>{"_classic_titan_", "_classic_era_"}));
}

TEST(SampleInstall, SavedVariablesLoadInLuaAsOneTableAssignment) {
    TempDir dir;
    SampleOptions options;
    options.flavours = {"retail", "titan"};
    options.now = kNow;
    const SampleInstall install = create_sample_install(dir.path(), options);

    const std::string out =
        run_lua(dir, kCheckScript, install.saved_variables("retail", "ZHANGSAN#1"));
    EXPECT_NE(out.find("globals=Corvane\n"), std::string::npos) << out;
    EXPECT_NE(out.find("blocks=FBCD,FBCDchoice,MONEY,MONEYchoice,Money,PlayerItemsLevel,QuestCD,"
                       "RaidCD,SKILLchoice,bag,"
                       "buffCD,desktopOverview,equip,legendaryCloak,options,playerInfo,realmName,"
                       "roleOverviewNote,"
                       "tradeSkillCooldown,worldBossCD\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("class=MAGE level=80 ilvl=615.5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("note=主号：周三清本\n\"MAGE\"\\备注\t0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("offset=-3.25 realm=Firemaw\n"), std::string::npos) << out;
    EXPECT_NE(out.find("raids=2 first=2657\nkills=4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("money=182345 currency=1250\nmain=true\n"), std::string::npos) << out;

    // Every account file of every flavour loads, and so does the product's own reader.
    for (const auto& wowType : install.flavours) {
        for (const auto& account : install.accounts) {
            SCOPED_TRACE(wowType + "/" + account.name);
            const fs::path file = install.saved_variables(wowType, account.name);
            const std::string loaded =
                run_lua(dir,
                        "local env = {} assert(loadfile(arg[1], 't', env))() "
                        "assert(type(env.Corvane) == 'table') print('ok')",
                        file);
            EXPECT_EQ(loaded, "ok\n");
            const std::string text = read_file(file);
            EXPECT_NO_THROW(overview::LuaReader(text).read());
            EXPECT_EQ(run_lua(dir,
                              "local env = {} assert(loadfile(arg[1], 't', env))() "
                              "assert(type(env.VarnelXDB) == 'table') print('ok')",
                              install.saved_variables(wowType, account.name, "VarnelX.lua")),
                      "ok\n");
        }
    }
}

TEST(SampleInstall, WrittenInTheGamesLayout) {
    const std::string text = corvane_lua(default_accounts()[0], "retail", kNow);
    ASSERT_EQ(text.rfind("\nCorvane = {\n", 0), 0u);
    ASSERT_EQ(text.substr(text.size() - 2), "}\n");
    // Body lines: tab-indented keyed fields, positional entries with their index comment,
    // openers and closers.
    const std::regex keyed(R"(^\t+\[("([^"\\]|\\.)*"|-?[0-9]+)\] = (.*[^{]|\{),?$)");
    const std::regex positional(R"(^\t+(.*|\}), -- \[[0-9]+\]$)");
    const std::regex opener(R"(^\t+\{$)");
    const std::regex closer(R"(^\t+\},?$)");
    std::istringstream lines(text.substr(std::string("\nCorvane = {\n").size()));
    std::string line;
    int positional_lines = 0, counted = 0;
    while (std::getline(lines, line)) {
        if (line == "}") break;
        ++counted;
        const bool ok = std::regex_match(line, keyed) || std::regex_match(line, positional) ||
                        std::regex_match(line, opener) || std::regex_match(line, closer);
        EXPECT_TRUE(ok) << line;
        if (std::regex_match(line, positional)) ++positional_lines;
        EXPECT_EQ(line.find("    "), std::string::npos) << "spaces for indentation: " << line;
    }
    EXPECT_GT(counted, 300);
    EXPECT_GT(positional_lines, 10);
    for (const char* piece :
         {"\t[\"playerInfo\"] = {\n", "\t\t[1001] = {\n", "\t\t\t[\"雪落无声\"] = {\n",
          "[\"offsetX\"] = -3.25,\n", "[\"iLevel\"] = 615.5,\n", "\\\"MAGE\\\"\\\\备注\\009",
          "}, -- [1]\n", "[\"isKilled\"] = true,\n"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    // Each block the sync copies starts once, at the top level.
    for (const char* key : {"PlayerItemsLevel", "playerInfo", "FBCD", "Money", "QuestCD",
                            "tradeSkillCooldown", "equip", "realmName", "bag", "RaidCD", "MONEY",
                            "worldBossCD", "roleOverviewNote", "buffCD", "legendaryCloak"}) {
        const std::string start = fmt::format("[\"{}\"] = {{", key);
        const auto first = text.find(start);
        ASSERT_NE(first, std::string::npos) << key;
        EXPECT_EQ(text.substr(first - 2, 2), "\n\t") << key;
        EXPECT_EQ(text.find(start, first + 1), std::string::npos) << key;
    }
}

TEST(SampleInstall, GenerationsChangeWhatTheGameChanges) {
    const auto account = default_accounts()[2];
    const std::string a = corvane_lua(account, "titan", kNow, 0);
    const std::string b = corvane_lua(account, "titan", kNow, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(corvane_lua(account, "titan", kNow, 1), b);  // deterministic
    EXPECT_NE(b.find("[\"money\"] = 1250140,"), std::string::npos);
    EXPECT_NE(b.find("纳克萨玛斯"), std::string::npos);  // the flavour's own raid
    // A character's lockout progress, once set, stays whatever the generation.
    auto fixed = account;
    fixed.characters.resize(1);
    fixed.characters.front().raid_kills = 2;
    for (int generation : {0, 1, 3}) {
        const std::string text = corvane_lua(fixed, "titan", kNow, generation);
        EXPECT_NE(text.find("[\"killNum\"] = 2,"), std::string::npos) << generation;
        std::size_t killed = 0;
        for (auto at = text.find("[\"isKilled\"] = true"); at != std::string::npos;
             at = text.find("[\"isKilled\"] = true", at + 1))
            ++killed;
        EXPECT_EQ(killed, 2u) << generation;
    }
}

TEST(GameSimulator, RewritesInPlaceInSeveralWritesWithABurstOfEvents) {
    TempDir dir;
    SampleOptions options;
    options.flavours = {"retail"};
    options.now = kNow;
    const SampleInstall install = create_sample_install(dir.path(), options);
    const fs::path file = install.saved_variables("retail", "LISI");
    const std::string before = read_file(file);
    struct stat st_before {};
    ASSERT_EQ(::stat(file.c_str(), &st_before), 0);

    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::inotify_add_watch(fd, file.parent_path().c_str(),
                                  IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE),
              0);

    // Events are read as they come (the kernel folds identical events that wait unread).
    std::atomic<bool> done{false};
    int modify_events = 0;
    bool renamed_in = false;
    std::thread events([&] {
        alignas(inotify_event) char buf[8192];
        while (!done) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2) <= 0) continue;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            for (char* q = buf; n > 0 && q < buf + n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(q);
                const std::string name = ev->len ? ev->name : "";
                if (name == "Corvane.lua" && (ev->mask & IN_MODIFY)) ++modify_events;
                if (name == "Corvane.lua" && (ev->mask & IN_MOVED_TO)) renamed_in = true;
                q += sizeof(inotify_event) + ev->len;
            }
        }
    });
    // A reader polling meanwhile sees the file partly written.
    std::atomic<int> partial_seen{0};
    std::string after_text;
    std::thread reader([&] {
        while (!done) {
            const auto size = fs::file_size(file);
            if (size > 0 && size < before.size() / 2) ++partial_seen;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    LogoutOptions logout;
    logout.writes = 6;
    logout.pause = std::chrono::milliseconds(25);
    after_text = simulate_account_logout(install, "retail", "LISI", 3, logout);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    done = true;
    reader.join();
    events.join();

    EXPECT_EQ(read_file(file), after_text);
    EXPECT_NE(after_text, before);
    EXPECT_EQ(read_file(fs::path(file.string() + ".bak")), before);
    struct stat st_after {};
    ASSERT_EQ(::stat(file.c_str(), &st_after), 0);
    EXPECT_EQ(st_after.st_ino, st_before.st_ino);  // the same file, rewritten in place
    EXPECT_GT(partial_seen.load(), 0);

    ::close(fd);
    EXPECT_GE(modify_events, 6);  // truncation plus one per write
    EXPECT_FALSE(renamed_in);     // not an atomic replacement
}

}  // namespace
}  // namespace varnel::test
