#include "overview/snapshots.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "overview/lua_reader.h"
#include "support/temp_dir.h"

namespace varnel::overview {
namespace {

namespace fs = std::filesystem;
using varnel::test::TempDir;
using varnel::test::write_file;

LuaDocumentPtr parse(const std::string& text) {
    LuaReader reader(text);
    return reader.read();
}

std::vector<std::string> names_of(const std::vector<Character>& rows) {
    std::vector<std::string> out;
    for (const auto& c : rows) out.push_back(c.account + "/" + c.realm + "/" + c.name);
    return out;
}

TEST(CharactersFromDb, CollectsCharactersFromEverySourceInOrder) {
    const auto db = parse(R"(Corvane = {
        realmName = {[7] = "银松森林"},
        playerInfo = {[7] = {["Zed"] = {class = "MAGE", level = 80}, ["Ann"] = {class = "PRIEST"}},
                      ["7"] = {["Ghost"] = {class = "ROGUE"}}},
        MONEY = {[7] = {["Ann"] = {money = 12}}},
        RaidCD = {[7] = {["Ann"] = {{fbId = 603, endtime = 10}, "junk", {fbId = 533}}}},
        roleOverviewNote = {[3] = {["Noter"] = "hello"}},
        bag = {[7] = {["Ann"] = {faction = {}}}},
        options = {roleOverviewShowNote = 1},
        desktopOverview = {raids = {}},
    })");
    const auto rows = characters_from_db(db, "titan", "ACC", 123.5);
    ASSERT_EQ(names_of(rows),
              (std::vector<std::string>{"ACC/3/Noter", "ACC/银松森林/Ann", "ACC/银松森林/Zed"}));
    const Character& noter = rows[0];
    EXPECT_EQ(noter.realm_id, 3);
    EXPECT_TRUE(noter.info.empty());
    EXPECT_TRUE(noter.money.empty());
    EXPECT_TRUE(noter.raids.empty());
    EXPECT_EQ(noter.detail("roleOverviewNote").as_string(), "hello");
    EXPECT_TRUE(noter.detail("bag").is_nil());

    const Character& ann = rows[1];
    EXPECT_EQ(ann.version, "titan");
    EXPECT_EQ(ann.saved_at, 123.5);
    EXPECT_EQ(ann.info.get("class").as_string(), "PRIEST");
    EXPECT_EQ(numeric(ann.money.get("money")), 12);
    ASSERT_EQ(ann.raids.size(), 2u);
    EXPECT_EQ(numeric(ann.raids[1].get("fbId")), 533);
    EXPECT_TRUE(ann.detail("bag").is_table());
    EXPECT_EQ(numeric(ann.setting("options").get("roleOverviewShowNote")), 1);
    EXPECT_TRUE(ann.setting("FBCDchoice").empty());
    EXPECT_TRUE(ann.metadata.contains("raids"));
}

ColumnSpec column(ColumnId id, double num = 0, double diff = 0) {
    ColumnSpec spec;
    spec.id = std::move(id);
    spec.num = num;
    spec.diff = diff;
    return spec;
}

SnapshotStore::Options no_wait(std::function<void(const fs::path&)> before_read = {}) {
    SnapshotStore::Options options;
    options.stability_wait = std::chrono::milliseconds(0);
    options.before_read = std::move(before_read);
    return options;
}

TEST(ActiveRaids, KeepsRunningLockoutsOfTheColumn) {
    const auto db = parse(R"(Corvane = { RaidCD = {[1] = {["A"] = {
        {fbId = 603, num = 25, diff = 4, endtime = 200, name = "a"},
        {fbId = 603, num = 10, diff = 3, endtime = 200, name = "b"},
        {fbId = 603, num = 10, endtime = 100, name = "expired"},
        {fbId = 603, num = 10, name = "no end"},
        {fbId = 533, num = 10, endtime = 200, name = "other"},
    }}}})");
    const Character row = characters_from_db(db, "classic", "x", 0).at(0);
    auto names = [&](ColumnSpec spec) {
        std::string out;
        for (const auto& r : active_raids(row, spec, 150))
            out += std::string(r.get("name").as_string()) + ";";
        return out;
    };
    EXPECT_EQ(names(column(std::int64_t{603})), "a;b;");
    EXPECT_EQ(names(column(std::int64_t{603}, 10)), "b;");
    EXPECT_EQ(names(column(std::int64_t{603}, 0, 4)), "a;");
    EXPECT_EQ(names(column(std::int64_t{-100})), "");
    EXPECT_EQ(names(column(std::string("603"))), "");
}

// A game installation's WTF/Account folder with saved-variables files.
class ScanTest : public ::testing::Test {
  protected:
    fs::path wtf() const { return dir_ / "WTF" / "Account"; }
    fs::path file_of(const std::string& account) const {
        return wtf() / account / "SavedVariables" / "Corvane.lua";
    }
    void put(const std::string& account, const std::string& text) {
        fs::create_directories(file_of(account).parent_path());
        write_file(file_of(account), text);
    }
    static std::string db_with(const std::string& name) {
        return "Corvane = {playerInfo = {[1] = {[\"" + name + "\"] = {class = \"MAGE\"}}}}";
    }
    addons::PathRows paths() const {
        addons::PathRecord record;
        record.wtfPath = wtf();
        return {{"titan", record}};
    }
    TempDir dir_;
};

TEST_F(ScanTest, ReadsEachAccountOnceAndServesUnchangedFilesFromTheCache) {
    put("beta", db_with("Bee"));
    put("Alpha", db_with("Ace"));
    fs::create_directories(wtf() / "empty" / "SavedVariables");
    fs::create_directories(wtf() / "nothing");
    write_file(wtf() / "stray.txt", "x");

    SnapshotStore store(no_wait());
    const auto first = store.scan(paths());
    EXPECT_EQ(names_of(first.characters), (std::vector<std::string>{"Alpha/1/Ace", "beta/1/Bee"}));
    EXPECT_TRUE(first.problems.empty());
    EXPECT_EQ(store.files_read(), 2u);

    const auto second = store.scan(paths());
    EXPECT_EQ(store.files_read(), 0u);
    EXPECT_EQ(names_of(second.characters), names_of(first.characters));

    // A change of size is seen; so is one of the modification time alone.
    put("beta", db_with("Bees"));
    const auto third = store.scan(paths());
    EXPECT_EQ(store.files_read(), 1u);
    EXPECT_EQ(names_of(third.characters), (std::vector<std::string>{"Alpha/1/Ace", "beta/1/Bees"}));
    put("beta", db_with("Beez"));
    fs::last_write_time(file_of("beta"),
                        fs::last_write_time(file_of("beta")) + std::chrono::seconds(5));
    EXPECT_EQ(names_of(store.scan(paths()).characters).back(), "beta/1/Beez");

    // A deleted file takes its characters with it.
    fs::remove(file_of("Alpha"));
    EXPECT_EQ(names_of(store.scan(paths()).characters), (std::vector<std::string>{"beta/1/Beez"}));
}

TEST_F(ScanTest, DefaultWaitHoldsChangedFilesOnlyOnce) {
    put("a", db_with("One"));
    SnapshotStore store;
    const auto start = std::chrono::steady_clock::now();
    store.scan(paths());
    const auto first = std::chrono::steady_clock::now() - start;
    store.scan(paths());
    const auto second = std::chrono::steady_clock::now() - start - first;
    EXPECT_GE(first, std::chrono::milliseconds(150));
    EXPECT_LT(second, std::chrono::milliseconds(150));
}

TEST_F(ScanTest, FileChangingDuringTheReadKeepsItsPreviousCharacters) {
    put("acc", db_with("Old"));
    bool grow = false;
    SnapshotStore store(no_wait([&](const fs::path& file) {
        if (grow) std::ofstream(file, std::ios::app) << "\n-- more";
    }));
    ASSERT_EQ(names_of(store.scan(paths()).characters), (std::vector<std::string>{"acc/1/Old"}));

    put("acc", db_with("New"));
    grow = true;
    const auto during = store.scan(paths());
    EXPECT_EQ(names_of(during.characters), (std::vector<std::string>{"acc/1/Old"}));
    EXPECT_EQ(during.problems,
              (std::vector<std::string>{"时光服 / acc：存档正在写入，下次刷新重试"}));

    grow = false;
    const auto after = store.scan(paths());
    EXPECT_EQ(names_of(after.characters), (std::vector<std::string>{"acc/1/New"}));
    EXPECT_TRUE(after.problems.empty());
}

TEST_F(ScanTest, BadFilesGiveOneProblemEachAndKeepTheLastGoodResult) {
    put("a", db_with("Good"));
    put("b", "Corvane = {");
    put("c", "Corvane = {'\xFF'}");
    put("d", "\xEF\xBB\xBF" + db_with("Bom"));
    SnapshotStore store(no_wait());
    const auto first = store.scan(paths());
    EXPECT_EQ(names_of(first.characters), (std::vector<std::string>{"a/1/Good", "d/1/Bom"}));
    EXPECT_EQ(first.problems, (std::vector<std::string>{"时光服 / b：存档尚未写完",
                                                        "时光服 / c：存档不是有效的 UTF-8 文本"}));
    put("a", "Corvane = {} x");
    const auto second = store.scan(paths());
    EXPECT_EQ(names_of(second.characters), names_of(first.characters));
    EXPECT_EQ(second.problems.front(), "时光服 / a：存档包含额外代码或不是数据表");
}

TEST_F(ScanTest, UnreadableAccountFolderKeepsCachedCharacters) {
    put("acc", db_with("Kept"));
    addons::PathRows rows = paths();
    addons::PathRecord unset;
    rows.push_back({"era", unset});
    SnapshotStore store(no_wait());
    ASSERT_EQ(store.scan(rows).characters.size(), 1u);

    fs::rename(wtf(), dir_ / "moved");
    write_file(wtf(), "not a folder");
    for (int scan = 0; scan < 2; ++scan) {
        const auto result = store.scan(rows);
        EXPECT_EQ(names_of(result.characters), (std::vector<std::string>{"acc/1/Kept"}));
        ASSERT_EQ(result.problems.size(), 1u);
        EXPECT_EQ(result.problems[0].rfind("时光服：", 0), 0u) << result.problems[0];
    }
    // A flavour that is no longer configured drops its characters.
    EXPECT_TRUE(store.scan({}).characters.empty());
}

TEST_F(ScanTest, SixtyFourMebibytesIsTheLargestFileRead) {
    const std::string head = db_with("Big");
    std::string text = head;
    text.resize(MAX_SAVED_VARIABLES_BYTES, ' ');
    put("exact", text);
    text.push_back(' ');
    put("over", text);
    SnapshotStore store(no_wait());
    const auto result = store.scan(paths());
    EXPECT_EQ(names_of(result.characters), (std::vector<std::string>{"exact/1/Big"}));
    EXPECT_EQ(result.problems, (std::vector<std::string>{"时光服 / over：存档超过 64MB"}));
}

}  // namespace
}  // namespace varnel::overview
