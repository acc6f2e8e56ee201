#include "addons/flavours.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/temp_dir.h"

namespace {

using namespace varnel::addons;
using varnel::test::TempDir;
namespace fs = std::filesystem;

fs::path make_game(const fs::path& root, std::string_view folder, std::string_view exe) {
    fs::path dir = root / folder;
    fs::create_directories(dir);
    varnel::test::write_file(dir / exe, "MZ");
    return dir;
}

TEST(Flavours, TableInOrder) {
    const char* folders[] = {"_classic_beta_",  "_retail_",      "_classic_",
                             "_classic_titan_", "_anniversary_", "_classic_era_"};
    const char* exes[] = {"WowB.exe",       "Wow.exe",        "WowClassic.exe",
                          "WowClassic.exe", "WowClassic.exe", "WowClassic.exe"};
    const char* names[] = {"无限服", "正式服", "熊猫人", "时光服", "燃烧的远征", "经典旧世"};
    for (std::size_t i = 0; i < kFlavours.size(); ++i) {
        EXPECT_EQ(addon_dir_name(kFlavours[i]), folders[i]);
        EXPECT_EQ(game_executable_name(kFlavours[i]), exes[i]);
        EXPECT_EQ(display_name(kFlavours[i]), names[i]);
        EXPECT_TRUE(is_flavour(kFlavours[i]));
    }
    EXPECT_FALSE(is_flavour("Retail"));
}

TEST(Flavours, FolderTestCreatesSubfoldersAndChecksNameAndExecutable) {
    TempDir tmp;
    fs::path retail = make_game(tmp.path(), "_retail_", "Wow.exe");
    auto record = check_path_is_wow(retail, "retail");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->addonPath, retail / "Interface" / "AddOns");
    EXPECT_EQ(record->savePath, retail / "Interface" / "AddOns" / "CorvaneDB");
    EXPECT_EQ(record->wtfPath, retail / "WTF" / "Account");
    EXPECT_TRUE(fs::is_directory(record->savePath));
    EXPECT_TRUE(fs::is_directory(record->wtfPath));

    // The classic folder is not the titan folder, and letter case counts.
    fs::path classic = make_game(tmp.path(), "_classic_", "WowClassic.exe");
    EXPECT_FALSE(check_path_is_wow(classic, "titan"));
    EXPECT_TRUE(check_path_is_wow(classic, "classic"));
    fs::path upper = make_game(tmp.path() / "b", "_Retail_", "Wow.exe");
    EXPECT_FALSE(check_path_is_wow(upper, "retail"));
    EXPECT_FALSE(fs::exists(upper / "Interface"));
    // Wrong executable, empty path.
    fs::path beta = make_game(tmp.path(), "_classic_beta_", "Wow.exe");
    EXPECT_FALSE(check_path_is_wow(beta, "forever"));
    EXPECT_FALSE(check_path_is_wow("", "retail"));
}

TEST(Flavours, SnapshotsStayWholeWhileTheTableChanges) {
    PathTable table;
    auto rec = [](const char* n) { return PathRecord{n, n, n}; };
    table.set("era", rec("e"));
    table.set("retail", rec("r"));
    table.set("forever", rec("f"));
    auto before = table.snapshot();
    ASSERT_EQ(before->size(), 3u);
    EXPECT_EQ((*before)[0].first, "forever");
    EXPECT_EQ((*before)[1].first, "retail");
    EXPECT_EQ((*before)[2].first, "era");
    table.set("retail", std::nullopt);
    EXPECT_EQ(before->size(), 3u) << "an earlier snapshot changed";
    EXPECT_EQ(table.snapshot()->size(), 2u);
    EXPECT_FALSE(table.find("retail"));
    EXPECT_EQ(table.find("era")->addonPath, "e");

    // A reader sees either all six rows or none while a writer flips between them.
    PathRows all;
    for (auto k : kFlavours) all.emplace_back(std::string(k), rec("x"));
    table.replace(all);  // the reader must never see the two rows left from above
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            auto s = table.snapshot();
            if (s->size() != 0 && s->size() != 6) ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i) table.replace(i % 2 ? PathRows{} : all);
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
