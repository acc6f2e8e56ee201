// The overview window's state without its window: filters, the rows they select, the hidden
// columns with their defaults and stored choices, the column chooser, what a rendering shows,
// and the settings it stores. Characters come from a real scan of the sample installation.
#include "overview/overview_model.h"

#include <fstream>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "overview/column_chooser_model.h"
#include "overview/overview_settings.h"
#include "sample_install/sample_install.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"

namespace varnel::overview {
namespace {

using namespace std::chrono_literals;

struct Sample {
    test::TempDir dir;
    sample::SampleInstall install;
    addons::PathRows paths;
    ScanResult scan;

    explicit Sample(std::vector<std::string> flavours) {
        sample::SampleOptions options;
        options.flavours = std::move(flavours);
        install = sample::create_sample_install(dir.path(), options);
        for (const std::string& f : install.flavours) {
            addons::PathRecord record;
            record.wtfPath = install.flavour_dir(f) / "WTF" / "Account";
            paths.emplace_back(f, record);
        }
        SnapshotStore store;
        scan = store.scan(paths);
    }
};

Sample& sample_install() {
    static Sample s({"retail", "titan"});
    return s;
}

OverviewModel loaded(const Json& columns = Json::object(), const Json& filters = Json::object(),
                     std::string_view flavour = "titan") {
    OverviewModel m(flavour, columns, filters);
    m.set_paths(sample_install().paths);
    m.take_scan(sample_install().scan.characters, {});
    m.update_filters();
    return m;
}

std::vector<std::string> names(const std::vector<const Character*>& rows) {
    std::vector<std::string> out;
    for (const Character* c : rows) out.push_back(c->name);
    return out;
}

TEST(OverviewFilters, RowsFollowFlavourAccountRealmAndSearch) {
    ASSERT_TRUE(sample_install().scan.problems.empty());
    OverviewModel m = loaded();
    EXPECT_EQ(m.box(FilterBox::flavour), (ComboState{{"正式服", "时光服"}, "时光服"}));
    EXPECT_EQ(m.box(FilterBox::account).values,
              (std::vector<std::string>{"全部子账号", "LISI", "ZHANGSAN#1", "ZHANGSAN#2"}));
    EXPECT_EQ(m.box(FilterBox::realm).values,
              (std::vector<std::string>{"全部服务器", "Firemaw", "阿拉希"}));
    // Highest item level first.
    EXPECT_EQ(names(m.selected_rows()),
              (std::vector<std::string>{"Grommash", "雪落无声", "暗影步", "Thrall", "Élune",
                                        "圣光之愿", "小德鲁伊"}));

    const struct {
        std::string account, realm, search;
        std::vector<std::string> rows;
    } cases[] = {
        {"LISI", "全部服务器", "", {"Grommash", "小德鲁伊"}},
        {"ZHANGSAN#1", "Firemaw", "", {"圣光之愿"}},
        {"全部子账号", "阿拉希", "", {"雪落无声", "暗影步", "Thrall", "Élune"}},
        // Another letter case, blanks around it (the ideographic one too).
        {"全部子账号", "全部服务器", "  tHRA\t", {"Thrall"}},
        {"全部子账号", "全部服务器", "\xE3\x80\x80ÉLUNE ", {"Élune"}},
        {"全部子账号", "全部服务器", "德鲁", {"小德鲁伊"}},
        {"全部子账号", "全部服务器", "nobody", {}},
        // A value no longer listed falls back to "all".
        {"GONE",
         "全部服务器",
         "",
         {"Grommash", "雪落无声", "暗影步", "Thrall", "Élune", "圣光之愿", "小德鲁伊"}},
    };
    for (const auto& c : cases) {
        m.choose(FilterBox::account, c.account);
        m.choose(FilterBox::realm, c.realm);
        m.set_search(c.search);
        EXPECT_EQ(names(m.selected_rows()), c.rows)
            << c.account << " / " << c.realm << " / '" << c.search << "'";
    }
    // The realms of one account only.
    m.choose(FilterBox::account, "ZHANGSAN#2");
    EXPECT_EQ(m.box(FilterBox::realm).values, (std::vector<std::string>{"全部服务器", "阿拉希"}));
}

TEST(OverviewFilters, ChoicesAreReportedOnceAndStoredOnesComeBack) {
    OverviewModel m = loaded();
    FilterChange change = m.choose(FilterBox::account, "LISI");
    ASSERT_TRUE(change.filters);
    EXPECT_FALSE(change.flavour);
    EXPECT_EQ((*change.filters)["titan"], (Json{{"account", "LISI"}, {"realm", "全部服务器"}}));
    // The same choice again stores nothing.
    EXPECT_FALSE(m.choose(FilterBox::account, "LISI").filters);
    change = m.choose(FilterBox::flavour, "正式服");
    EXPECT_EQ(change.flavour, "retail");
    EXPECT_EQ(m.box(FilterBox::account).value, "全部子账号");  // retail has its own filters

    // Reopened with the stored map: the titan filter comes back; a stored account without
    // characters falls back and the realms of every account are listed.
    const Json stored = {{"titan", {{"account", "LISI"}, {"realm", "Firemaw"}}},
                         {"retail", {{"account", "NOBODY"}, {"realm", "阿拉希"}}}};
    OverviewModel again = loaded(Json::object(), stored);
    EXPECT_EQ(again.box(FilterBox::account).value, "LISI");
    EXPECT_EQ(again.box(FilterBox::realm).value, "Firemaw");
    EXPECT_EQ(names(again.selected_rows()), (std::vector<std::string>{"Grommash", "小德鲁伊"}));
    again.choose(FilterBox::flavour, "正式服");
    EXPECT_EQ(again.box(FilterBox::account).value, "全部子账号");
    EXPECT_EQ(again.box(FilterBox::realm).value, "阿拉希");
    EXPECT_EQ(again.box(FilterBox::realm).values,
              (std::vector<std::string>{"全部服务器", "Firemaw", "阿拉希"}));

    // Before the first scan result nothing is stored.
    OverviewModel early("titan", Json::object(), Json::object());
    early.set_paths(sample_install().paths);
    early.update_filters();
    EXPECT_FALSE(early.choose(FilterBox::account, "LISI").filters);
}

TEST(OverviewFilters, FlavourFallbacksAndTheStatusWithoutPaths) {
    // A stored flavour that is no longer configured: the first configured one.
    OverviewModel m = loaded(Json::object(), Json::object(), "era");
    EXPECT_EQ(m.selected_version(), "retail");

    OverviewModel none("titan", "not a map", 42);
    none.take_scan(std::vector<Character>{}, {});
    none.update_filters();
    EXPECT_EQ(none.box(FilterBox::flavour), (ComboState{{}, "未设置游戏路径"}));
    EXPECT_EQ(none.selected_version(), "");
    const RenderResult r = none.render(0);
    EXPECT_EQ(r.status, "请先在主界面设置游戏路径 · 本机 Corvane 存档");
    EXPECT_TRUE(r.raids.rows.empty());
    EXPECT_TRUE(r.currencies.rows.empty());
    EXPECT_EQ(r.problems, 0u);
}

TEST(OverviewRender, TablesStatusProblemsAndTheTotalRow) {
    OverviewModel m = loaded();
    m.take_scan(std::nullopt, {"LISI: 存档格式错误", "ZHANGSAN#1: 存档正在写入，下次刷新重试"});
    ASSERT_EQ(m.records().size(), sample_install().scan.characters.size());  // kept
    RenderResult r = m.render(static_cast<double>(sample_install().install.now));
    ASSERT_GE(r.raids.columns.size(), 3u);
    EXPECT_EQ(r.raids.columns[0].name, "角色 / 装等");
    EXPECT_EQ(r.raids.columns[1].name, "服务器");
    EXPECT_EQ(r.currencies.columns[0].name, "角色 / 等级");
    EXPECT_EQ(r.currencies.columns.back().name, "金币");
    EXPECT_EQ(r.raids.rows.size(), 7u);
    ASSERT_EQ(r.currencies.rows.size(), 8u);
    EXPECT_TRUE(r.currencies.rows.back().total);
    for (const TableRow& row : r.raids.rows) {
        EXPECT_EQ(row.cells.size(), r.raids.columns.size());
        EXPECT_FALSE(row.total);
    }
    EXPECT_EQ(r.status, "当前 7 个角色 · 2 个读取问题 · 本机 Corvane 存档");
    EXPECT_EQ(r.problems, 2u);
    EXPECT_EQ(m.problem_text(), "LISI: 存档格式错误\nZHANGSAN#1: 存档正在写入，下次刷新重试");
    // No currency column of a classic flavour is width-limited.
    for (const TableColumn& c : r.currencies.columns) EXPECT_FALSE(c.max_width) << c.name;

    // Nothing selected: no total row.
    m.set_search("nobody");
    r = m.render(0);
    EXPECT_TRUE(r.currencies.rows.empty());
    EXPECT_EQ(r.status, "当前 0 个角色 · 2 个读取问题 · 本机 Corvane 存档");

    // Retail currency columns are capped; the names, realms and gold are not.
    m.set_search("");
    m.choose(FilterBox::flavour, "正式服");
    r = m.render(0);
    int capped = 0;
    for (const TableColumn& c : r.currencies.columns)
        if (c.max_width) {
            EXPECT_EQ(*c.max_width, RETAIL_CURRENCY_MAX_WIDTH) << c.name;
            ++capped;
        }
    EXPECT_GT(capped, 0);
    EXPECT_FALSE(r.currencies.columns.front().max_width);
    EXPECT_FALSE(r.currencies.columns.back().max_width);

    // The problem list is cut at 5,000 characters, whole characters counted.
    std::vector<std::string> long_problems = {std::string(4999, 'a') + "读取问题"};
    m.take_scan(std::nullopt, long_problems);
    EXPECT_EQ(m.problem_text(), std::string(4999, 'a') + "读");
}

ColumnSpec spec(std::string type, ColumnId id, double num = 0, double diff = 0) {
    ColumnSpec s;
    s.type = std::move(type);
    s.id = std::move(id);
    s.num = num;
    s.diff = diff;
    return s;
}

TEST(OverviewColumns, StoredKeysAreReadStrictlyAndWrittenBack) {
    const Json entry = {
        {"raids",
         {{"raid", 2987, 20, 16},
          {"raid", 533, 25, 4},
          {"raid", "2657", "20", 16},  // texts and numbers both count
          {"raid", 1, 2},              // wrong length
          {"raid", {1}, 2, 3},         // not a text or number
          "raid"}},
        {"currencies", {{"currency", 3008}, {"skill", "Alchemy"}, {"currency"}, 5}},
    };
    const auto retail = stored_raid_keys(entry, "retail");
    const auto titan = stored_raid_keys(entry, "titan");
    EXPECT_EQ(retail.size(), 3u);
    EXPECT_TRUE(retail.count(raid_key(spec("raid", std::int64_t{2987}, 20, 233))));
    EXPECT_FALSE(retail.count(raid_key(spec("raid", std::int64_t{2987}, 20, 16))));
    EXPECT_TRUE(titan.count(raid_key(spec("raid", std::int64_t{2987}, 20, 16))));
    EXPECT_TRUE(titan.count(raid_key(spec("raid", std::int64_t{533}, 25, 4))));
    const auto currencies = stored_currency_keys(entry);
    EXPECT_EQ(currencies.size(), 2u);
    EXPECT_TRUE(currencies.count(currency_key(spec("currency", std::int64_t{3008}))));
    EXPECT_TRUE(stored_raid_keys("not a map", "titan").empty());
    EXPECT_TRUE(stored_currency_keys(Json{{"currencies", "x"}}).empty());

    // Written and read back to the same keys.
    EXPECT_EQ(stored_raid_keys(Json{{"raids", raid_keys_json(titan)}}, "titan"), titan);
    EXPECT_EQ(stored_currency_keys(Json{{"currencies", currency_keys_json(currencies)}}),
              currencies);
}

std::set<SelectionKey> default_hidden(const OverviewModel& m, int section) {
    std::set<SelectionKey> out;
    const auto& list = section == 0 ? m.columns().raid_table : m.columns().currency_table;
    for (const ColumnSpec& s : list)
        if (!m.column_default_selected(s, section)) out.insert(OverviewModel::key_of(s, section));
    return out;
}

TEST(OverviewColumns, DefaultsRuleUntilThePlayerChoosesThenTheStoredChoice) {
    OverviewModel m = loaded();
    ASSERT_FALSE(m.columns().raid_table.empty());
    ASSERT_FALSE(m.columns().currency_table.empty());
    EXPECT_EQ(m.hidden_set(0), default_hidden(m, 0));
    EXPECT_EQ(m.hidden_set(1), default_hidden(m, 1));

    // Hide the first raid column and store it: the render loses it and keeps it hidden.
    const ColumnSpec first = m.columns().raid_table.front();
    const std::size_t before = m.render(0).raids.columns.size();
    m.set_hidden(first, 0, !m.hidden(first, 0));
    const bool now_hidden = m.hidden(first, 0);
    const Json stored = m.save_column_selection();
    ASSERT_TRUE(stored.contains("titan"));
    const std::size_t after = m.render(0).raids.columns.size();
    EXPECT_EQ(after, now_hidden ? before - 1 : before + 1);
    EXPECT_EQ(m.hidden(first, 0), now_hidden);  // defaults no longer apply

    // Reopened with the stored map: the same hidden sets.
    OverviewModel again = loaded(stored);
    EXPECT_EQ(again.hidden_set(0), m.hidden_set(0));
    EXPECT_EQ(again.hidden_set(1), m.hidden_set(1));
    // A stored empty list shows every column, new ones included.
    OverviewModel all =
        loaded(Json{{"titan", {{"raids", Json::array()}, {"currencies", Json::array()}}}});
    EXPECT_TRUE(all.hidden_set(0).empty());
    EXPECT_EQ(all.render(0).raids.columns.size(), 2 + all.columns().raid_table.size());
}

TEST(ColumnChooser, GroupsOfEachSectionInTheirOrder) {
    const std::vector<ColumnSpec> upper = {
        spec("quest", std::string("a")), spec("", std::int64_t{1}),
        spec("raid", std::int64_t{2}),   spec("cloak", std::string("c")),
        spec("buff", std::string("b")),  spec("worldBoss", std::string("w")),
        spec("unknown", std::int64_t{9})};
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const ColumnGroup& g : column_groups(upper, 0)) got.emplace_back(g.name, g.columns.size());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::size_t>>{
                       {"团本", 2}, {"世界首领", 1}, {"任务进度", 2}, {"其他", 1}}));
    const std::vector<ColumnSpec> lower = {spec("", std::int64_t{1}), spec("xp", std::string("x")),
                                           spec("skill", std::string("s"))};
    got.clear();
    for (const ColumnGroup& g : column_groups(lower, 1)) got.emplace_back(g.name, g.columns.size());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::size_t>>{
                       {"专业", 1}, {"货币", 1}, {"其他", 1}}));
    EXPECT_TRUE(column_groups({}, 1).empty());
}

TEST(ColumnChooser, TicksAllNoneAndDefaultsChangeOnlyTheCategoryShown) {
    OverviewModel m = loaded(Json::object(), Json::object(), "retail");
    ColumnChooserModel chooser(m);
    EXPECT_EQ(chooser.section(), 0);
    ASSERT_FALSE(chooser.groups().empty());
    EXPECT_EQ(chooser.category(), chooser.groups().front().name);

    chooser.switch_section(1);
    std::optional<std::string> currency;
    for (const ColumnGroup& g : chooser.groups())
        if (g.name == "货币") currency = g.name;
    ASSERT_TRUE(currency);
    chooser.select_category(*currency);
    const auto others_before = m.hidden_set(0);

    chooser.select_none();
    for (const ChooserBox& b : chooser.boxes()) EXPECT_FALSE(b.checked) << b.label;
    const ColumnGroup* group = nullptr;
    for (const ColumnGroup& g : chooser.groups())
        if (g.name == "货币") group = &g;
    ASSERT_TRUE(group);
    EXPECT_EQ(chooser.group_label(*group), fmt::format("货币  0/{}", group->columns.size()));

    chooser.select_all();
    EXPECT_EQ(chooser.group_label(*group),
              fmt::format("货币  {}/{}", group->columns.size(), group->columns.size()));

    chooser.restore_defaults();
    const auto boxes = chooser.boxes();
    ASSERT_EQ(boxes.size(), group->columns.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i].checked, m.column_default_selected(group->columns[i], 1))
            << boxes[i].label;
    EXPECT_EQ(m.hidden_set(0), others_before);  // the raid table untouched

    // One tick changes one box; the stored selection then rules.
    chooser.toggle(0, !boxes[0].checked);
    EXPECT_EQ(chooser.boxes()[0].checked, !boxes[0].checked);
    m.save_column_selection();
    m.render(0);
    EXPECT_EQ(chooser.boxes()[0].checked, !boxes[0].checked);

    // Back to the raid section: its first category again.
    chooser.switch_section(0);
    EXPECT_EQ(chooser.section(), 0);
    EXPECT_EQ(chooser.category(), chooser.groups().front().name);

    // No flavour, so no columns: no category, no box.
    OverviewModel empty("titan", Json::object(), Json::object());
    empty.update_filters();
    ColumnChooserModel none(empty);
    EXPECT_TRUE(none.groups().empty());
    EXPECT_FALSE(none.category());
    EXPECT_TRUE(none.boxes().empty());
}

TEST(OverviewSettingsStore, ABurstOfColumnChangesIsWrittenOnce) {
    test::TempDir dir;
    const auto file = dir.path() / "config.json";
    { std::ofstream(file) << R"({"overview_game_version": "titan"})"; }
    settings::SettingsStore store(file);
    test::TestLoop loop;
    OverviewSettings s(store, loop, 100ms);

    s.flavour_changed("titan");  // unchanged: nothing written
    EXPECT_EQ(s.saves(), 0);
    s.flavour_changed("retail");
    EXPECT_EQ(s.saves(), 1);

    for (int i = 0; i < 20; ++i)
        s.columns_changed(
            Json{{"titan",
                  {{"raids", Json::array({{"raid", i, 25, 4}})}, {"currencies", Json::array()}}}});
    EXPECT_EQ(s.saves(), 1);
    EXPECT_TRUE(s.column_write_pending());
    loop.run_until([&] { return !s.column_write_pending(); }, 2000ms);
    EXPECT_EQ(s.saves(), 2);
    s.filters_changed(Json{{"titan", {{"account", "LISI"}, {"realm", "全部服务器"}}}});
    EXPECT_EQ(s.saves(), 3);

    const StoredOverview back = read_overview_settings(settings::SettingsStore(file));
    EXPECT_EQ(back.flavour, "retail");
    EXPECT_EQ(back.columns["titan"]["raids"][0][1], 19);
    EXPECT_EQ(back.filters["titan"]["account"], "LISI");

    // A pending change goes out when the window closes (the settings object ends).
    {
        OverviewSettings closing(store, loop, 10s);
        closing.columns_changed(
            Json{{"era", {{"raids", Json::array()}, {"currencies", Json::array()}}}});
    }
    EXPECT_TRUE(read_overview_settings(settings::SettingsStore(file)).columns.contains("era"));
}

}  // namespace
}  // namespace varnel::overview
