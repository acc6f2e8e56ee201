// The transaction across flavours and the recovery of cut-off transactions, on real folders.
#include <gtest/gtest.h>

#include "addons/addon_package.h"
#include "addons/install_transaction.h"
#include "app/log.h"
#include "game_fixture.h"
#include "support/links.h"

namespace {

using namespace varnel;
using namespace varnel::test;
namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& addons) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(addons))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(InstallTransaction, AllFlavoursSwitchAndNoEntryRemains) {
    GameFixture game({"retail", "classic", "era"});
    game.install("retail", "Corvane", "1.0.0");
    game.install("classic", "Corvane", "1.0.0");  // era has none
    write_file(game.addons("retail") / "Corvane" / "stale.lua", "old only");
    auto src = make_source(game.temp(), "Corvane", "1.1.0");
    log::Capture capture;
    addons::_install_atomically(src, "Corvane", "1.1.0", *game.table.snapshot());
    for (auto f : {"retail", "classic", "era"}) {
        EXPECT_EQ(game.installed_version(f, "Corvane"), "1.1.0") << f;
        EXPECT_EQ(entries(game.addons(f)), (std::vector<std::string>{"Corvane", "CorvaneDB"})) << f;
    }
    EXPECT_FALSE(fs::exists(game.addons("retail") / "Corvane" / "stale.lua"));
    EXPECT_NE(capture.text().find("INFO - era Corvane v1.1.0 原子安装成功"), std::string::npos);
}

TEST(InstallTransaction, SharedAddOnsFolderIsInstalledOnceAndUnsupportedFlavoursSkipped) {
    GameFixture game({"retail", "classic", "titan"});
    // classic's AddOns is a link to titan's: one folder, one target.
    fs::remove_all(game.addons("classic"));
    VARNEL_DIRECTORY_LINK_OR_SKIP(game.addons("titan"), game.addons("classic"));
    addons::PathRows rows = *game.table.snapshot();
    auto targets = addons::_collect_install_targets(rows, "Ostravel");
    ASSERT_EQ(targets.size(), 1u);  // retail does not support Ostravel
    EXPECT_EQ(targets[0].wow_type, "classic");
    EXPECT_EQ(targets[0].addon_path, fs::canonical(game.addons("titan")));

    auto src = make_source(game.temp(), "Ostravel", "1.0.1");
    log::Capture capture;
    addons::_install_atomically(src, "Ostravel", "1.0.1", rows);
    EXPECT_EQ(game.installed_version("titan", "Ostravel"), "1.0.1");
    EXPECT_FALSE(fs::exists(game.addons("retail") / "Ostravel"));
    EXPECT_EQ(capture.text().find("titan Ostravel"), std::string::npos) << capture.text();
}

TEST(InstallTransaction, NoTargetFailsWithItsText) {
    GameFixture game({"retail", "era"});
    auto src = make_source(game.temp(), "Ostravel", "1.0.1");
    try {
        addons::_install_atomically(src, "Ostravel", "1.0.1", *game.table.snapshot());
        FAIL();
    } catch (const addons::AddonPackageError& e) {
        EXPECT_STREQ(e.what(), "没有适合安装 Ostravel 的游戏路径");
    }
}

TEST(InstallTransaction, StagedCopyWithoutTocFailsAndLeavesEveryFlavourAsItWas) {
    GameFixture game({"retail", "classic", "era"});
    game.install("retail", "Corvane", "1.0.0");
    game.install("era", "Corvane", "1.0.0");  // classic has none
    auto src = make_source(game.temp(), "Corvane", "1.1.0");
    const auto before = tree(game.root());
    // The staged copy's Corvane.toc is a folder, which the staging check refuses.
    fs::remove(src / "Corvane.toc");
    fs::create_directory(src / "Corvane.toc");
    try {
        addons::_install_atomically(src, "Corvane", "1.1.0", *game.table.snapshot());
        FAIL();
    } catch (const addons::AddonPackageError& e) {
        EXPECT_STREQ(e.what(), "retail 安装暂存缺少 Corvane.toc");
    }
    EXPECT_EQ(tree(game.root()), before);
}

TEST(InstallTransaction, RecoveryRollsBackACutOffTransactionAndFinishesACommittedOne) {
    GameFixture game({"retail", "classic", "titan"});
    for (auto f : {"retail", "classic"}) game.install(f, "Corvane", "1.0.0");
    const std::string id = addons::new_transaction_id();
    ASSERT_TRUE(addons::is_transaction_id(id));
    // Cut off after retail was switched: retail holds the new folder and .old, classic and
    // titan still have staged copies; titan had no folder before.
    auto put_new = [&](const fs::path& at, const std::string& v) {
        fs::create_directories(at);
        write_file(at / "Corvane.toc", "## Version: " + v + "\n");
        write_file(at / "core0.lua", "-- Corvane " + v + " file 0\n");
    };
    fs::rename(game.addons("retail") / "Corvane", game.addons("retail") / (".Corvane.old-" + id));
    put_new(game.addons("retail") / "Corvane", "2.0.0");
    put_new(game.addons("classic") / (".Corvane.new-" + id), "2.0.0");
    put_new(game.addons("titan") / (".Corvane.new-" + id), "2.0.0");
    // Not transaction entries: left alone.
    fs::create_directories(game.addons("retail") / ".Corvane.new-notanid");
    fs::create_directories(game.addons("retail") / (".Corvane.new-" + std::string(32, 'A')));

    auto targets = addons::_collect_install_targets(*game.table.snapshot(), "Corvane");
    log::Capture capture;
    addons::_recover_interrupted_installs(targets, "Corvane");
    EXPECT_NE(capture.text().find("WARNING - 检测到 Corvane 未完成安装事务 " + id + "，正在回滚"),
              std::string::npos);
    EXPECT_EQ(game.installed_version("retail", "Corvane"), "1.0.0");
    EXPECT_EQ(game.installed_version("classic", "Corvane"), "1.0.0");
    EXPECT_FALSE(fs::exists(game.addons("titan") / "Corvane"));
    EXPECT_EQ(entries(game.addons("retail")),
              (std::vector<std::string>{".Corvane.new-" + std::string(32, 'A'),
                                        ".Corvane.new-notanid", "Corvane", "CorvaneDB"}));
    EXPECT_EQ(entries(game.addons("titan")), (std::vector<std::string>{"CorvaneDB"}));

    // Committed everywhere, crashed before the clean-up: the new add-on stays.
    const std::string id2 = addons::new_transaction_id();
    fs::rename(game.addons("retail") / "Corvane", game.addons("retail") / (".Corvane.old-" + id2));
    put_new(game.addons("retail") / "Corvane", "2.0.0");
    put_new(game.addons("titan") / "Corvane", "2.0.0");
    write_file(game.addons("titan") / (".Corvane.absent-" + id2), "absent\n");
    addons::_recover_interrupted_installs(targets, "Corvane");
    EXPECT_NE(capture.text().find("INFO - 检测到 Corvane 已提交安装事务 " + id2),
              std::string::npos);
    EXPECT_EQ(game.installed_version("retail", "Corvane"), "2.0.0");
    EXPECT_EQ(game.installed_version("titan", "Corvane"), "2.0.0");
    EXPECT_EQ(entries(game.addons("titan")), (std::vector<std::string>{"Corvane", "CorvaneDB"}));
    EXPECT_FALSE(fs::exists(game.addons("retail") / (".Corvane.old-" + id2)));
}

TEST(InstallTransaction, RemovePathNeverEntersALink) {
    TempDir dir;
    fs::create_directories(dir / "target");
    write_file(dir / "target" / "keep.txt", "keep");
    VARNEL_DIRECTORY_LINK_OR_SKIP(dir / "target", dir / "link");
    VARNEL_DIRECTORY_LINK_OR_SKIP(dir / "missing", dir / "dangling");
    EXPECT_TRUE(addons::_path_exists_or_link(dir / "dangling"));
    addons::_remove_path(dir / "link");
    addons::_remove_path(dir / "dangling");
    addons::_remove_path(dir / "nothing");
    EXPECT_FALSE(addons::_path_exists_or_link(dir / "link"));
    EXPECT_FALSE(addons::_path_exists_or_link(dir / "dangling"));
    EXPECT_EQ(read_file(dir / "target" / "keep.txt"), "keep");
}

}  // namespace
