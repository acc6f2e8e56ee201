// The sync page and the add-on page's sync strip in the signed-in window, with the real core
// controller over the sample installation: ticks clicked on the X server reach config.json,
// the watchers and CorvaneDB.toc, a logout in the game simulator then writes the account's
// data file, "全选" over eight accounts saves once, the strip's toggle and texts, the empty
// states of a flavour.

#ifdef __linux__
#include "support/write_counter.h"
#endif

#include <map>

#include <wx/popupwin.h>

#include "sync/extract.h"
#include "sync/sync_backup_frame.h"
#include "sync_pages_fixture.h"
#include "ui/toolkit/segmented.h"

namespace varnel::ui::test {
namespace {

std::string data_file(const fs::path& save, const std::string& account) {
    std::error_code ec;
    if (!fs::exists(save / (account + ".lua"), ec)) return {};
    return varnel::test::read_file(save / (account + ".lua"));
}

std::vector<sample::SampleAccount> eight_accounts() {
    std::vector<sample::SampleAccount> accounts;
    const auto base = sample::default_accounts();
    for (int i = 1; i <= 8; ++i) {
        sample::SampleAccount a = base[static_cast<std::size_t>(i) % base.size()];
        a.name = "WOW" + std::to_string(i);
        accounts.push_back(a);
    }
    return accounts;
}

using SyncPageTest = SyncPagesTest;

TEST_F(SyncPageTest, PagesShowTheControllersStateAndTheStripTogglesTheSync) {
    Start s;
    s.ticked = {"LISI"};
    start(s);
    // The strip below the add-on panel reads the running sync (auto_sync started it).
    SyncStrip* strip = shell().sync_strip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->IsShownOnScreen());
    ASSERT_TRUE(pump_until(
        [&] { return strip->status()->text().utf8_string() == "●  角色总览同步已开启"; }, 5000))
        << strip->status()->text().utf8_string();
    EXPECT_EQ(strip->toggle_button()->text().utf8_string(), "停止同步");
    shot(frame, "sync-strip-on");

    click(strip->toggle_button());
    ASSERT_TRUE(pump_until(
        [&] { return strip->status()->text().utf8_string() == "●  角色总览同步未开启"; }, 5000));
    EXPECT_EQ(strip->toggle_button()->text().utf8_string(), "开启同步");
    EXPECT_FALSE(core->sync()->_sync_enabled);
    // A stop removes the data add-on folder.
    EXPECT_FALSE(fs::exists(save_path()));

    click(strip->settings_button());  // "同步账号设置"
    ASSERT_TRUE(pump_until([&] { return shell().pages()->current() == shell::PageKey::sync; }));
    SyncPage& page = sync_page();
    EXPECT_EQ(page.tabs()->value().utf8_string(), "时光服");
    EXPECT_EQ(accounts().accounts(),
              (std::vector<std::string>{"LISI", "ZHANGSAN#1", "ZHANGSAN#2"}));
    EXPECT_TRUE(accounts().box("LISI")->value());
    EXPECT_FALSE(accounts().box("ZHANGSAN#1")->value());
    // Stopped: only "开启同步" shows, and it starts the sync again.
    EXPECT_TRUE(page.start_button()->IsShownOnScreen());
    EXPECT_FALSE(page.stop_button()->IsShown());
    EXPECT_EQ(page.status()->text().utf8_string(), "●  同步未开启");
    EXPECT_EQ(page.auto_note()->text().utf8_string(), "自动同步已启用");
    click(page.start_button());
    ASSERT_TRUE(pump_until([&] { return page.stop_button()->IsShownOnScreen(); }, 5000));
    EXPECT_FALSE(page.start_button()->IsShown());
    EXPECT_EQ(page.status()->text().utf8_string(), "●  同步已开启");
    EXPECT_TRUE(pump_until([&] { return lists(toc(), "LISI"); }, 5000));

    // The account folder button hands the account's folder to the opener.
    click(accounts().folder_button("ZHANGSAN#2"));
    ASSERT_TRUE(pump_until([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.back(), game.flavour_dir("titan") / "WTF" / "Account" / "ZHANGSAN#2");

    // The tip of an account lists its realms and characters.
    move_pointer(centre(accounts().box("LISI")));
    ASSERT_TRUE(pump_until([&] { return accounts().tip() != nullptr; }, 5000));
    EXPECT_TRUE(accounts().tip()->IsShown());
    shot(frame, "sync-page");
    move_pointer(wxPoint(1590, 990));
    EXPECT_TRUE(pump_until([&] { return accounts().tip() == nullptr; }, 5000));
}

TEST_F(SyncPageTest, TicksReachTheSettingsTheTocAndTheDataFileOfTheNextLogout) {
    Start s;
    s.ticked = {"LISI"};
    start(s);
    open(shell::PageKey::sync);
    ASSERT_TRUE(pump_until([&] { return lists(toc(), "LISI"); }, 5000));
    const std::string account = "ZHANGSAN#1";
    CheckBox* box = accounts().box(account);
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(box->value());
    EXPECT_FALSE(lists(toc(), account));

    click(box);
    ASSERT_TRUE(pump_until([&] { return box->value(); }));
    EXPECT_EQ(config()["sync_account"]["titan"][account], true);
    // The watcher syncs the account at once; the table of contents then lists its file.
    EXPECT_TRUE(pump_until([&] { return lists(toc(), account); }, 10000)) << toc();

    // The game saves the account at logout: the sync writes its data file from that save.
    const std::string saved = sample::simulate_account_logout(game, "titan", account, 7);
    const std::string expected = sync::account_data_text(saved, account);
    EXPECT_TRUE(pump_until([&] { return data_file(save_path(), account) == expected; }, 10000));

    click(box);
    ASSERT_TRUE(pump_until([&] { return !box->value(); }));
    EXPECT_FALSE(config()["sync_account"]["titan"].contains(account));
    EXPECT_FALSE(lists(toc(), account)) << toc();
    EXPECT_TRUE(lists(toc(), "LISI"));
    // Unticking keeps the data file; only the table of contents drops it.
    EXPECT_EQ(data_file(save_path(), account), expected);
}

#ifdef __linux__
TEST_F(SyncPageTest, SelectAllOnEightAccountsSavesTheSettingsOnceAndSelectNoneOnceMore) {
    Start s;
    s.accounts = eight_accounts();
    s.ticked = {"WOW2", "WOW5"};
    start(s);
    open(shell::PageKey::sync);
    ASSERT_EQ(accounts().accounts().size(), 8u);
    ASSERT_TRUE(pump_until([&] { return lists(toc(), "WOW5"); }, 5000));
    pump(1500);  // the start's own writes are over
    varnel::test::WriteCounter settings_writes(program_folder);
    varnel::test::WriteCounter toc_writes(save_path());

    click(sync_page().select_all_button());
    ASSERT_TRUE(pump_until([&] {
        for (const auto& a : accounts().accounts())
            if (!accounts().box(a)->value()) return false;
        return true;
    }));
    // One save of the settings; the newly watched accounts are synced at once, and the table
    // of contents then lists all eight.
    for (int i = 1; i <= 8; ++i) {
        const std::string a = "WOW" + std::to_string(i);
        EXPECT_EQ(config()["sync_account"]["titan"][a], true) << a;
        EXPECT_TRUE(pump_until([&] { return lists(toc(), a); }, 10000)) << a;
    }
    pump(1500);
    EXPECT_EQ(settings_writes.count("config.json"), 1);
    const int toc_before = toc_writes.count("CorvaneDB.toc");

    click(sync_page().select_none_button());
    ASSERT_TRUE(pump_until([&] {
        for (const auto& a : accounts().accounts())
            if (accounts().box(a)->value()) return false;
        return true;
    }));
    pump(1500);
    // Unticking syncs nothing: one save, one table of contents that lists none of them.
    EXPECT_EQ(settings_writes.count("config.json"), 2);
    EXPECT_EQ(toc_writes.count("CorvaneDB.toc"), toc_before + 1);
    for (int i = 1; i <= 8; ++i) EXPECT_FALSE(lists(toc(), "WOW" + std::to_string(i)));
    EXPECT_TRUE(config()["sync_account"]["titan"].empty());
}
#endif

TEST_F(SyncPageTest, AFlavourWithoutPathOrAccountsShowsItsLineAndTheListRebuildsForNewAccounts) {
    Start s;
    s.flavours = {"titan", "retail"};
    start(s);
    // No accounts in the retail installation yet.
    fs::remove_all(game.flavour_dir("retail") / "WTF" / "Account");
    fs::create_directories(game.flavour_dir("retail") / "WTF" / "Account");
    open(shell::PageKey::sync);
    SegmentedSelector* tabs = sync_page().tabs();
    struct Case {
        int tab;  // in flavour order
        const char* flavour;
        const char* line;
        bool path_button;
    };
    const Case cases[] = {
        {0, "forever", "当前版本未设置有效游戏路径，请先设置游戏路径。", true},
        {1, "retail", "当前版本没有可同步账号，请先登录游戏生成账号数据。", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flavour);
        const wxRect r = tabs->segment_rect(c.tab);
        click_at(tabs->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        ASSERT_TRUE(pump_until([&] {
            return accounts().flavour() == c.flavour && accounts().empty_line() != nullptr;
        }));
        EXPECT_EQ(accounts().empty_line()->text().utf8_string(), c.line);
        EXPECT_EQ(accounts().path_button() != nullptr, c.path_button);
        if (c.path_button) {
            EXPECT_TRUE(accounts().path_button()->IsShownOnScreen());
        }
    }
    shot(frame, "sync-page-no-accounts");

    // An account the game creates shows up on the next visit; an unchanged list is kept.
    fs::create_directories(game.flavour_dir("retail") / "WTF" / "Account" / "NEW1" /
                           "SavedVariables");
    const int before = accounts().rebuilds();
    open(shell::PageKey::addons);
    open(shell::PageKey::sync);
    EXPECT_EQ(accounts().accounts(), std::vector<std::string>{"NEW1"});
    EXPECT_EQ(accounts().rebuilds(), before + 1);
    open(shell::PageKey::addons);
    open(shell::PageKey::sync);
    EXPECT_EQ(accounts().rebuilds(), before + 1);
}

}  // namespace
}  // namespace varnel::ui::test
