// Real installations in a child process, ended at every file-system change in turn, then
// recovered; and installations whose game folder refuses a change.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>

#include "addons/install_transaction.h"
#include "game_fixture.h"
#include "zip_builder.h"

namespace {

using namespace varnel;
using namespace varnel::test;
namespace fs = std::filesystem;

struct ChildResult {
    int exit_code = -1;
    std::string output;
};

// Runs the installation child with the fault library and the given extra environment.
ChildResult run_child(const GameFixture& game, const std::string& env) {
    const std::string command = "env VARNEL_FAULT_ROOT='" + game.temp().string() + "' TMPDIR='" +
                                (game.temp() / "tmp").string() +
                                "' LD_PRELOAD='" VARNEL_FAULT_LIB "' " + env + " '" +
                                VARNEL_INSTALL_CHILD "' '" + game.root().string() + "' '" +
                                (game.temp() / "program").string() + "' Corvane 1.1.0 2>/dev/null";
    ChildResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Old add-on 1.0.0 in retail and classic, none in era; the package of 1.1.0 in the cache.
std::unique_ptr<GameFixture> make_game() {
    auto game = std::make_unique<GameFixture>(std::vector<std::string>{"retail", "classic", "era"});
    game->install("retail", "Corvane", "1.0.0");
    game->install("classic", "Corvane", "1.0.0");
    fs::create_directories(game->temp() / "tmp");
    fs::create_directories(game->temp() / "program" / "download");
    auto members = addon_members("Corvane", "1.1.0", 3);
    members.push_back({"Corvane/Media/", ""});
    members.push_back({"Corvane/Media/icon.tga", std::string(3000, 'i')});
    write_zip(game->temp() / "program" / "download" / "Corvane-v1.1.0.zip", members);
    return game;
}

bool has_transaction_entry(const fs::path& addons) {
    for (const auto& e : fs::directory_iterator(addons))
        if (e.path().filename().string().starts_with(".Corvane.")) return true;
    return false;
}

// "N op path" lines of one installation that was not ended, and the game tree it left.
struct TracedRun {
    std::vector<std::string> lines;    // the changes and the data forced to disk, in order
    std::vector<std::string> changes;  // the kill points
    std::map<std::string, std::string> new_tree;
};
TracedRun traced_run() {
    auto game = make_game();
    const fs::path trace = game->temp() / "trace.txt";
    auto child = run_child(*game, "VARNEL_FAULT_TRACE_FILE='" + trace.string() + "'");
    EXPECT_EQ(child.exit_code, 0) << child.output;
    TracedRun run{{}, {}, tree(game->root())};
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        run.lines.push_back(line);
        if (line.find(" fsync ") == std::string::npos) run.changes.push_back(line);
    }
    return run;
}

// The path of a trace line "N op path".
std::string traced_path(const std::string& line) {
    auto first = line.find(' ');
    return line.substr(line.find(' ', first + 1) + 1);
}
bool is_op(const std::string& line, const std::string& op) {
    return line.find(" " + op + " ") == line.find(' ');
}

TEST(CrashConsistency, EveryKillPointLeavesAllFlavoursOldOrAllNew) {
    const auto run = traced_run();
    // The renames of the switch are kill points like every other change; the last one, era's
    // new folder into place, commits.
    std::size_t commit = 0;
    int switch_renames = 0;
    for (std::size_t i = 0; i < run.changes.size(); ++i) {
        const std::string& c = run.changes[i];
        if (c.find(" rename ") == std::string::npos ||
            c.find("/Interface/AddOns/") == std::string::npos)
            continue;
        ++switch_renames;
        if (c.find("_classic_era_/Interface/AddOns/.Corvane.new-") != std::string::npos)
            commit = i + 1;
    }
    EXPECT_EQ(switch_renames, 5);  // retail and classic: old out, new in; era: new in
    ASSERT_GT(commit, 0u);

    int old_outcomes = 0, new_outcomes = 0;
    for (std::size_t n = 1; n <= run.changes.size(); ++n) {
        SCOPED_TRACE("kill point " + run.changes[n - 1]);
        auto game = make_game();
        const auto before = tree(game->root());
        auto child = run_child(*game, "VARNEL_FAULT_KILL_AT=" + std::to_string(n));
        ASSERT_EQ(child.exit_code, 86) << child.output;

        auto targets = addons::_collect_install_targets(*game->table.snapshot(), "Corvane");
        addons::_recover_interrupted_installs(targets, "Corvane");
        if (n <= commit) {
            EXPECT_EQ(tree(game->root()), before);
            ++old_outcomes;
        } else {
            EXPECT_EQ(tree(game->root()), run.new_tree);
            ++new_outcomes;
        }
    }
    std::printf("crash consistency: %zu kill points covered (%d rolled back, %d kept new)\n",
                run.changes.size(), old_outcomes, new_outcomes);
    EXPECT_GT(old_outcomes, 0);
    EXPECT_GT(new_outcomes, 0);
}

TEST(CrashConsistency, StagedCopiesAndTheirFoldersReachTheDiskAroundTheSwitch) {
    const auto run = traced_run();
    std::size_t first_rename = run.lines.size(), last_rename = 0, first_cleanup = run.lines.size();
    for (std::size_t i = 0; i < run.lines.size(); ++i) {
        const auto& line = run.lines[i];
        if (is_op(line, "rename") && line.find("/Interface/AddOns/") != std::string::npos) {
            first_rename = std::min(first_rename, i);
            last_rename = i;
        }
        if ((is_op(line, "unlink") || is_op(line, "rmdir") || is_op(line, "remove")) &&
            line.find("/.Corvane.old-") != std::string::npos)
            first_cleanup = std::min(first_cleanup, i);
    }
    ASSERT_LT(first_rename, last_rename);
    ASSERT_LT(last_rename, first_cleanup);
    auto synced_between = [&](const std::string& path, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (is_op(run.lines[i], "fsync") && traced_path(run.lines[i]) == path) return true;
        return false;
    };
    // Every file and folder of the staged copies, and each AddOns folder that received one.
    std::set<std::string> staged, addons_folders;
    for (std::size_t i = 0; i < first_rename; ++i) {
        const auto& line = run.lines[i];
        const std::string path = traced_path(line);
        if (!(is_op(line, "open") || is_op(line, "mkdir"))) continue;
        auto at = path.find("/.Corvane.new-");
        if (at == std::string::npos) continue;
        staged.insert(path);
        addons_folders.insert(path.substr(0, at));
    }
    EXPECT_EQ(addons_folders.size(), 3u);
    EXPECT_GE(staged.size(), 3u * 6);  // per flavour: the folders Corvane and Media, four files
    for (const auto& path : staged)
        EXPECT_TRUE(synced_between(path, 0, first_rename)) << path << " is not on disk";
    for (const auto& folder : addons_folders) {
        EXPECT_TRUE(synced_between(folder, 0, first_rename)) << folder;
        // The renames themselves, before the backups go.
        EXPECT_TRUE(synced_between(folder, last_rename, first_cleanup)) << folder;
    }
}

struct Refusal {
    const char* label;
    const char* op;
    const char* path;
    int error;
    const char* reason;
    const char* detail;
};

TEST(CrashConsistency, LockedOrUnwritableTargetRollsBackWithItsReason) {
    const Refusal cases[] = {
        {"new folder cannot be switched", "rename", "_classic_era_/Interface/AddOns/.Corvane.new-",
         EBUSY, "Corvane插件安装失败，原因：安装失败",
         "无法启用 era 的新插件目录：Device or resource busy"},
        {"locked classic folder", "rename", "_classic_/Interface/AddOns/Corvane", EBUSY,
         "Corvane插件安装失败，原因：文件可能被占用",
         "无法备份 classic 的旧插件目录，文件可能正被占用：Device or resource busy"},
        {"unwritable era", "mkdir", "_classic_era_/Interface/AddOns/.Corvane.new-", EACCES,
         "Corvane插件安装失败，原因：没有文件写入权限",
         "无法准备 era 的新插件文件：Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto game = make_game();
        const auto before = tree(game->root());
        auto child = run_child(*game, std::string("VARNEL_FAULT_FAIL_OP=") + c.op +
                                          " VARNEL_FAULT_FAIL_PATH='" + c.path +
                                          "' VARNEL_FAULT_ERRNO=" + std::to_string(c.error));
        EXPECT_EQ(child.exit_code, 1);
        EXPECT_EQ(child.output, std::string(c.reason) + "\n" + c.detail + "\n");
        EXPECT_EQ(tree(game->root()), before);
        // A package refused for a locked folder is not the package's fault: it stays cached.
        EXPECT_TRUE(fs::exists(game->temp() / "program" / "download" / "Corvane-v1.1.0.zip"));
    }
}

TEST(CrashConsistency, CachedPackageWithAFileAndAFolderOfOneNameIsDroppedForANewDownload) {
    auto game = make_game();
    const fs::path cached = game->temp() / "program" / "download" / "Corvane-v1.1.0.zip";
    auto members = addon_members("Corvane", "1.1.0", 3);
    members.push_back({"Corvane/Media", "a file"});
    members.push_back({"Corvane/Media/icon.tga", std::string(3000, 'i')});
    write_zip(cached, members);
    const auto before = tree(game->root());
    auto child = run_child(*game, "");
    EXPECT_EQ(child.exit_code, 1);
    // The package is at fault, not the game folder: it is deleted so that the next download
    // fetches a corrected upload of the same version (here that download fails: no service).
    EXPECT_FALSE(fs::exists(cached));
    EXPECT_EQ(tree(game->root()), before);
}

TEST(CrashConsistency, FailedRollbackIsRolledBackByTheNextRecovery) {
    // era's new folder cannot be switched, and while rolling back retail's new folder cannot
    // be removed completely: retail is left with a half-removed new folder beside its backup.
    auto game = make_game();
    const auto before = tree(game->root());
    auto child = run_child(
        *game,
        "VARNEL_FAULT_FAIL_OP=rename VARNEL_FAULT_FAIL_PATH='_classic_era_/Interface/AddOns/"
        ".Corvane.new-' VARNEL_FAULT_ERRNO=" +
            std::to_string(EBUSY) +
            " VARNEL_FAULT_FAIL2_OP=unlink VARNEL_FAULT_FAIL2_PATH="
            "'_retail_/Interface/AddOns/Corvane/core1.lua' VARNEL_FAULT_FAIL2_ERRNO=" +
            std::to_string(EACCES));
    ASSERT_EQ(child.exit_code, 1);
    EXPECT_EQ(child.output,
              "Corvane插件安装失败，原因：安装失败\n"
              "无法启用 era 的新插件目录：Device or resource busy\n");
    ASSERT_NE(tree(game->root()), before);
    EXPECT_TRUE(has_transaction_entry(game->addons("retail")));

    auto targets = addons::_collect_install_targets(*game->table.snapshot(), "Corvane");
    addons::_recover_interrupted_installs(targets, "Corvane");
    EXPECT_EQ(tree(game->root()), before);
}

}  // namespace
