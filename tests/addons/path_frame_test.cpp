// The path controller's steps and their order, with a recording view in place of the window.
#include <gtest/gtest.h>

#include "addons/path_frame.h"
#include "app/log.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"

namespace {

using namespace varnel;
using namespace varnel::test;
namespace fs = std::filesystem;

struct RecordingView : addons::PathView {
    std::vector<std::string> events;
    std::map<std::string, std::tuple<std::string, bool, bool>> rows;
    std::optional<fs::path> next_choice;
    void show_path_row(std::string_view t, const std::string& text, bool valid,
                       bool clear) override {
        rows[std::string(t)] = {text, valid, clear};
    }
    std::optional<fs::path> choose_folder(const std::string& title) override {
        events.push_back("chooser " + title);
        return next_choice;
    }
};

class PathFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store = std::make_unique<settings::SettingsStore>(dir / "config.json");
        store->update([](settings::Record& r) { r["auto_sync"] = false; });
        hooks.regenerate_data_addon = [this](const addons::PathRows& rows) {
            events.push_back("regenerate " + std::to_string(rows.size()));
        };
        hooks.start_sync = [this] { events.push_back("sync"); };
        hooks.update_all_addon_ver = [this] { events.push_back("versions"); };
        hooks.check_update_silent = [this] { events.push_back("check"); };
        frame = std::make_unique<addons::PathFrame>(view, dialogs, hooks, *store, table);
    }
    fs::path game(const std::string& folder, const std::string& exe) {
        fs::create_directories(dir / "Game" / folder);
        write_file(dir / "Game" / folder / exe, "MZ");
        return dir / "Game" / folder;
    }
    TempDir dir;
    std::unique_ptr<settings::SettingsStore> store;
    addons::PathTable table;
    RecordingView view;
    RecordingDialogs dialogs;
    std::vector<std::string> events;
    addons::PathHooks hooks;
    std::unique_ptr<addons::PathFrame> frame;
};

TEST_F(PathFrameTest, AllEmptyShowsNotSetRowsAndRunsTheLaterStepsInOrder) {
    store->update([](settings::Record& r) { r["auto_sync"] = true; });
    frame->update_all_path();
    EXPECT_TRUE(table.snapshot()->empty());
    ASSERT_EQ(view.rows.size(), 6u);
    EXPECT_EQ(std::get<0>(view.rows["era"]), "未设置路径（请选择 _classic_era_ 文件夹）");
    EXPECT_FALSE(std::get<1>(view.rows["era"]));
    EXPECT_FALSE(std::get<2>(view.rows["era"]));
    EXPECT_EQ(events, (std::vector<std::string>{"regenerate 0", "sync", "versions"}));
    store->update([](settings::Record& r) { r["auto_sync"] = false; });
    events.clear();
    frame->update_all_path();
    EXPECT_EQ(events, (std::vector<std::string>{"regenerate 0", "versions"}));
}

TEST_F(PathFrameTest, ChoosingTheRootUsesTheFlavourFolderAndAWrongFolderSaysPathError) {
    fs::path era = game("_classic_era_", "WowClassic.exe");
    fs::path classic = game("_classic_", "WowClassic.exe");
    view.next_choice = dir / "Game";
    log::Capture capture;
    frame->manual_set_path("era", "_classic_era_");
    EXPECT_EQ(view.events.front(), "chooser 选择 _classic_era_ 文件夹");
    EXPECT_EQ(store->snapshot()["path"]["era"], era.string());
    ASSERT_TRUE(table.find("era"));
    EXPECT_EQ(table.find("era")->addonPath, era / "Interface" / "AddOns");
    EXPECT_TRUE(fs::is_directory(era / "WTF" / "Account"));
    EXPECT_EQ(view.rows["era"], std::make_tuple(era.string(), true, true));
    EXPECT_NE(capture.text().find("INFO - 用户手动选择游戏路径：era -> " + era.string()),
              std::string::npos);
    EXPECT_EQ(events, (std::vector<std::string>{"regenerate 1", "versions", "check"}));

    view.next_choice = classic;
    view.events.clear();
    events.clear();
    frame->manual_set_path("titan", "_classic_titan_");
    EXPECT_EQ(store->snapshot()["path"]["titan"], classic.string());
    EXPECT_FALSE(table.find("titan"));
    EXPECT_EQ(
        view.rows["titan"],
        std::make_tuple(std::string("未设置路径（请选择 _classic_titan_ 文件夹）"), false, true));
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices.back(), "路径错误");
    EXPECT_EQ(dialogs.notice_colors.back(), NoticeColor::red);
    // Nothing new is configured: no silent check, whose status would wipe the notice.
    EXPECT_EQ(events, (std::vector<std::string>{"regenerate 1", "versions"}));

    // Cancelling changes nothing.
    view.next_choice.reset();
    auto before = store->snapshot();
    frame->manual_set_path("retail", "_retail_");
    EXPECT_EQ(store->snapshot(), before);
}

TEST_F(PathFrameTest, ClearingRemovesTheFlavourAndDisablesItsButton) {
    fs::path retail = game("_retail_", "Wow.exe");
    store->update([&](settings::Record& r) { r["path"]["retail"] = retail.string(); });
    frame->update_all_path();
    ASSERT_TRUE(table.find("retail"));
    auto held = table.snapshot();
    events.clear();
    log::Capture capture;
    frame->clear_path("retail");
    EXPECT_FALSE(table.find("retail"));
    EXPECT_EQ(held->size(), 1u) << "a worker's snapshot changed under it";
    EXPECT_EQ(std::get<2>(view.rows["retail"]), false);
    EXPECT_EQ(store->snapshot()["path"]["retail"], "");
    EXPECT_NE(capture.text().find("INFO - 用户清除游戏路径：retail"), std::string::npos);
    EXPECT_EQ(events, (std::vector<std::string>{"regenerate 0", "versions"}));
}

TEST_F(PathFrameTest, CleanupFailureWarnsAndTheRefreshGoesOn) {
    fs::path retail = game("_retail_", "Wow.exe");
    fs::create_directories(retail / "Interface" / "AddOns");
    write_file(retail / "Interface" / "AddOns" / "VarnelVIP", "file, not a folder");
    store->update([&](settings::Record& r) { r["path"]["retail"] = retail.string(); });
    hooks.regenerate_data_addon = [](const addons::PathRows&) {
        throw std::runtime_error("disk full");
    };
    frame = std::make_unique<addons::PathFrame>(view, dialogs, hooks, *store, table);
    frame->update_all_path();
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings.front().first, "插件清理失败");
    EXPECT_EQ(dialogs.notices, (std::vector<std::string>{"CorvaneDB 文件写入失败"}));
    EXPECT_TRUE(table.find("retail"));
    EXPECT_EQ(events, (std::vector<std::string>{"versions"}));
}

}  // namespace

TEST_F(PathFrameTest, ATypedFolderIsStoredWhenValidAndRefusedOtherwise) {
    const fs::path titan = game("_classic_titan_", "WowClassic.exe");
    game("_classic_", "WowClassic.exe");
    struct Case {
        std::string name, typed;
        std::string stored;  // what config.json holds afterwards for titan
        bool notice;
    } cases[] = {
        {"the flavour folder", "  " + titan.string() + "\n", titan.string(), false},
        {"the installation root", (dir / "Game").string(), titan.string(), false},
        {"another flavour's folder", (dir / "Game" / "_classic_").string(), titan.string(), true},
        {"no such folder", (dir / "nowhere").string(), titan.string(), true},
        {"nothing typed", "   ", titan.string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.notices.clear();
        events.clear();
        frame->enter_path("titan", c.typed);
        EXPECT_EQ(store->snapshot()["path"]["titan"], c.stored);
        EXPECT_EQ(dialogs.notices,
                  c.notice ? std::vector<std::string>{"路径错误"} : std::vector<std::string>{});
        EXPECT_EQ(std::get<0>(view.rows["titan"]), titan.string());
        EXPECT_TRUE(std::get<1>(view.rows["titan"]));
        ASSERT_TRUE(table.find("titan"));
        // Only a stored folder runs the refresh and the silent check.
        const bool stored_now = c.name == "the flavour folder" || c.name == "the installation root";
        EXPECT_EQ(!events.empty() && events.back() == "check", stored_now);
    }
}
