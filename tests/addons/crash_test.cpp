// Real installations in a child process, ended at every file-system change in turn, then
// recovered; and installations whose game folder refuses a change.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdio>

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

TEST(CrashConsistency, EveryKillPointLeavesAllFlavoursOldOrAllNew) {
    int kill_points = 0;
    int old_outcomes = 0, new_outcomes = 0;
    for (int n = 1; n < 2000; ++n) {
        auto game = make_game();
        auto child = run_child(*game, "VARNEL_FAULT_KILL_AT=" + std::to_string(n));
        if (child.exit_code == 0) {
            ASSERT_EQ(child.output, "OK\n");
            break;
        }
        ASSERT_EQ(child.exit_code, 86) << "kill point " << n << ": " << child.output;
        ++kill_points;

        auto targets = addons::_collect_install_targets(*game->table.snapshot(), "Corvane");
        addons::_recover_interrupted_installs(targets, "Corvane");

        std::string retail = game->installed_version("retail", "Corvane");
        std::string classic = game->installed_version("classic", "Corvane");
        std::string era = game->installed_version("era", "Corvane");
        SCOPED_TRACE("kill point " + std::to_string(n));
        if (retail == "1.1.0") {
            ++new_outcomes;
            EXPECT_EQ(classic, "1.1.0");
            EXPECT_EQ(era, "1.1.0");
        } else {
            ++old_outcomes;
            EXPECT_EQ(retail, "1.0.0");
            EXPECT_EQ(classic, "1.0.0");
            EXPECT_EQ(era, "");
            EXPECT_FALSE(fs::exists(game->addons("era") / "Corvane"));
        }
        for (auto f : {"retail", "classic", "era"})
            EXPECT_FALSE(has_transaction_entry(game->addons(f))) << f;
    }
    std::printf("crash consistency: %d kill points covered (%d rolled back, %d kept new)\n",
                kill_points, old_outcomes, new_outcomes);
    EXPECT_GT(kill_points, 20);
    EXPECT_GT(old_outcomes, 0);
    EXPECT_GT(new_outcomes, 0);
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
