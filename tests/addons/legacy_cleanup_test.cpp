// Retired add-on folders removed from configured installations and the game folders beside them.
#include <gtest/gtest.h>

#include "addons/legacy_cleanup.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace {

using namespace varnel;
using namespace varnel::test;
namespace fs = std::filesystem;

struct Install {
    TempDir dir;
    fs::path root = dir / "Game";
    fs::path game(const std::string& folder, const std::string& exe) {
        fs::create_directories(root / folder / "Interface" / "AddOns");
        write_file(root / folder / exe, "MZ");
        return root / folder;
    }
    fs::path addons(const std::string& folder) { return root / folder / "Interface" / "AddOns"; }
    void retired(const std::string& folder, const std::string& name, bool toc = true) {
        fs::create_directories(addons(folder) / name / "sub");
        write_file(addons(folder) / name / "sub" / "x.lua", "x");
        if (toc) write_file(addons(folder) / name / (name + ".toc"), "## Title: old");
    }
    settings::Record config(std::initializer_list<std::pair<const char*, std::string>> paths) {
        settings::Record r;
        r["path"] = settings::Record::object();
        for (const auto& [k, v] : paths) r["path"][k] = v;
        return r;
    }
};

TEST(LegacyCleanup, ConfiguredInstallationAlsoCleansTheGameFoldersBesideIt) {
    Install in;
    in.game("_retail_", "Wow.exe");
    in.game("_classic_titan_", "WowClassic.exe");
    in.game("_classic_", "Wow.exe");  // not a real classic folder: wrong executable
    in.retired("_retail_", "VarnelVIP");
    in.retired("_classic_titan_", "VarnelVIP");
    in.retired("_classic_", "VarnelVIP");
    in.retired("_retail_", "Varnel", false);  // no Varnel.toc: not recognisably that add-on
    fs::create_directories(in.addons("_retail_") / "Corvane");
    auto result = addons::remove_configured_addons(
        in.config({{"retail", "  " + (in.root / "_retail_").string() + "  "}}));
    EXPECT_EQ(result.configured_paths, 1);
    EXPECT_EQ(result.checked_paths, 2);
    EXPECT_EQ(result.removed, (std::vector<std::pair<std::string, std::string>>{
                                  {"retail", "VarnelVIP"}, {"titan", "VarnelVIP"}}));
    EXPECT_EQ(result.skipped_without_toc,
              (std::vector<std::pair<std::string, std::string>>{{"retail", "Varnel"}}));
    EXPECT_EQ(result.absent.size(), 7u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_FALSE(fs::exists(in.addons("_retail_") / "VarnelVIP"));
    EXPECT_FALSE(fs::exists(in.addons("_classic_titan_") / "VarnelVIP"));
    EXPECT_TRUE(fs::exists(in.addons("_classic_") / "VarnelVIP"));
    EXPECT_TRUE(fs::exists(in.addons("_retail_") / "Varnel" / "sub" / "x.lua"));
    EXPECT_TRUE(fs::exists(in.addons("_retail_") / "Corvane"));
}

TEST(LegacyCleanup, SameInstallationOnceCaseInsensitiveNamesAndInvalidPathsUntouched) {
    Install in;
    in.game("_Retail_", "Wow.exe");
    in.game("_classic_", "WowClassic.exe");
    in.retired("_classic_", "VarnelAI");
    TempDir other;
    fs::create_directories(other / "_classic_era_" / "Interface" / "AddOns" / "VarnelAI");
    write_file(other / "_classic_era_" / "Interface" / "AddOns" / "VarnelAI" / "VarnelAI.toc", "x");
    auto result = addons::remove_configured_addons(in.config({
        {"retail", (in.root / "_Retail_").string()},
        {"classic", (in.root / "_classic_" / "").string()},
        {"era", (other / "_classic_era_").string()},  // no executable
        {"titan", "   "},
    }));
    EXPECT_EQ(result.configured_paths, 3);
    EXPECT_EQ(result.checked_paths, 2);
    EXPECT_EQ(result.invalid_path_types, std::vector<std::string>{"era"});
    EXPECT_FALSE(fs::exists(in.addons("_classic_") / "VarnelAI"));
    EXPECT_TRUE(
        fs::exists(other / "_classic_era_" / "Interface" / "AddOns" / "VarnelAI" / "VarnelAI.toc"));
}

TEST(LegacyCleanup, LinksAreRemovedWithoutTouchingTargetsAndAFileIsAFailure) {
    Install in;
    in.game("_retail_", "Wow.exe");
    TempDir elsewhere;
    fs::create_directories(elsewhere / "Accounts");
    write_file(elsewhere / "Accounts" / "VarnelAccounts.toc", "keep");
    write_file(elsewhere / "Accounts" / "data.lua", "keep");
    VARNEL_DIRECTORY_LINK_OR_SKIP(elsewhere / "Accounts", in.addons("_retail_") / "VarnelAccounts");
    write_file(in.addons("_retail_") / "!VarnelLib", "a plain file");
    auto result =
        addons::remove_configured_addons(in.config({{"retail", (in.root / "_retail_").string()}}));
    EXPECT_EQ(result.removed,
              (std::vector<std::pair<std::string, std::string>>{{"retail", "VarnelAccounts"}}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(in.addons("_retail_") / "VarnelAccounts")));
    EXPECT_EQ(read_file(elsewhere / "Accounts" / "data.lua"), "keep");
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].wow_type, "retail");
    EXPECT_EQ(result.failures[0].addon, "!VarnelLib");
    EXPECT_EQ(result.failures[0].error, "目标不是插件目录");
    EXPECT_TRUE(fs::exists(in.addons("_retail_") / "!VarnelLib"));
    result.invalid_path_types = {"era"};
    EXPECT_EQ(addons::format_cleanup_message(result),
              "正在清理已经停用或更名的旧插件。\n\n"
              "已检测 1 个有效游戏路径，删除 1 个插件目录。\n"
              "另有 1 个已设置路径未通过游戏目录校验，未对这些位置执行删除。\n\n"
              "以下插件目录删除失败：retail/!VarnelLib\n"
              "请退出魔兽世界及其他可能占用插件文件的程序后，再次运行本软件。");
}

TEST(LegacyCleanup, NothingConfiguredExaminesNothing) {
    settings::Record none;
    none["path"] = settings::Record::object();
    auto result = addons::remove_configured_addons(none);
    EXPECT_EQ(result.configured_paths, 0);
    EXPECT_EQ(result.checked_paths, 0);
    EXPECT_TRUE(addons::remove_configured_addons(settings::Record::array()).failures.empty());
}

}  // namespace
