// The add-on update check and whole runs against the stand-in service over HTTPS.
#include <gtest/gtest.h>

#include "addons/addons_update_manager.h"
#include "addons/versions.h"
#include "app/log.h"
#include "game_fixture.h"
#include "support/stand_in.h"
#include "zip_builder.h"

namespace {

using namespace varnel;
using namespace varnel::test;
namespace fs = std::filesystem;

TEST(Versions, OrderTextsAndSupport) {
    EXPECT_EQ(addons::_compare_versions("2.0.10", "2.0.9"), 1);
    EXPECT_EQ(addons::_compare_versions("1.2", "1.2.0"), -1);
    EXPECT_EQ(addons::_compare_versions("1.2.0", "1.2.0"), 0);
    EXPECT_EQ(addons::_compare_versions("1-2-3", "1.2.3"), 0);
    EXPECT_EQ(addons::_compare_versions(" 1.+2.3 ", "1.2.3"), 0);
    EXPECT_EQ(addons::_compare_versions("1.2.3   ", "1.2.4"), -1);
    EXPECT_EQ(addons::_compare_versions("99999999999999999999.1", "99999999999999999998.9"), 1);
    EXPECT_THROW(addons::_compare_versions("1.2.3-beta", "1.2.3"), std::invalid_argument);
    EXPECT_THROW(addons::_compare_versions("1..2", "1.2"), std::invalid_argument);

    for (auto ok : {"1.2.3", "0.0.0", "10.20.30"})
        EXPECT_TRUE(addons::is_valid_server_version(ok)) << ok;
    for (auto bad : {"1.02.3", "1.2", "1.2.3.4", "v1.2.3", "1.2.3 ", "", "1.2.", "１.2.3"})
        EXPECT_FALSE(addons::is_valid_server_version(bad)) << bad;

    EXPECT_EQ(addons::extract_version("## Title: x\n## Version:   1.2.3  \nnext"), "1.2.3  ");
    EXPECT_EQ(addons::extract_version("## Version:\n\n  2.0.1\n"), "2.0.1");
    EXPECT_EQ(addons::extract_version("x ## Version: 3.1.0\n"), "3.1.0");
    EXPECT_EQ(addons::extract_version("## Version: 1.2.3 测试版\n"), "0.0.0");
    EXPECT_EQ(addons::extract_version("## Title: none\n"), "0.0.0");
    EXPECT_TRUE(addons::contains_chinese("版本"));
    EXPECT_FALSE(addons::contains_chinese("ｖ1.2"));

    EXPECT_TRUE(addons::is_error_addon("retail", "Ostravel"));
    EXPECT_TRUE(addons::is_error_addon("era", "Ostravel"));
    EXPECT_FALSE(addons::is_error_addon("titan", "Ostravel"));
    EXPECT_FALSE(addons::is_error_addon("retail", "Corvane"));
}

class UpdateRun : public ::testing::Test {
  protected:
    void start(const nlohmann::json& addons_list) {
        service = std::make_unique<StandInService>(nlohmann::json{{"addons", addons_list}});
        token = service->issue_token();
    }
    addons::AddonsUpdateManager::Options options(GameFixture& game) {
        addons::AddonsUpdateManager::Options o;
        o.pathTbl = &game.table;
        o.download_dir = game.temp() / "program" / "download";
        o.service = service->config();
        o.token = [this] { return token; };
        o.update_addons = {{"Corvane", true}, {"VarnelX", true}, {"Ostravel", true}};
        return o;
    }
    std::unique_ptr<StandInService> service;
    std::string token;
};

TEST_F(UpdateRun, RunInstallsNewerAddonsEverywhereAndReports) {
    start({{{"name", "Corvane"}, {"version", "2.0.10"}},
           {{"name", "VarnelX"}, {"version", "1.1.0"}},
           {{"name", "Ostravel"}, {"version", "1.0.0"}, {"relative_url", true}}});
    GameFixture game({"retail", "classic", "titan"});
    for (auto f : {"retail", "classic", "titan"}) {
        game.install(f, "Corvane", "2.0.9");
        game.install(f, "VarnelX", "1.1.0");
    }
    game.install("classic", "Ostravel", "1.0.0");  // missing in titan: counts as 0.0.0
    auto o = options(game);
    std::vector<std::string> available, completed;
    addons::FailureList failures;
    o.on_updates_available = [&](const std::vector<std::string>& names) { available = names; };
    o.on_update_complete = [&](const std::string& text) { completed.push_back(text); };
    o.on_install_failures = [&](const addons::FailureList& f) { failures = f; };
    addons::AddonsUpdateManager manager(o);
    log::Capture capture;
    ASSERT_TRUE(manager.start_update_thread());
    manager.join();

    EXPECT_EQ(completed, std::vector<std::string>{"插件安装完成"});
    EXPECT_EQ(available, (std::vector<std::string>{"Corvane", "Ostravel"}));
    EXPECT_TRUE(failures.empty());
    for (auto f : {"retail", "classic", "titan"}) {
        EXPECT_TRUE(read_file(game.addons(f) / "Corvane" / "Corvane.toc").find("2.0.10") !=
                    std::string::npos)
            << f;
    }
    EXPECT_FALSE(fs::exists(game.addons("retail") / "Ostravel"));
    EXPECT_TRUE(fs::exists(game.addons("titan") / "Ostravel" / "Ostravel.toc"));
    EXPECT_TRUE(fs::exists(game.temp() / "program" / "download" / "Corvane-v2.0.10.zip"));
    const std::string log = capture.text();
    EXPECT_NE(log.find("INFO - 发现 Corvane 新版本: 2.0.10"), std::string::npos);
    EXPECT_NE(log.find("INFO - 共有 2 个插件需要更新"), std::string::npos);
    EXPECT_EQ(log.find("发现 VarnelX"), std::string::npos);

    // The list request carried the token and the base address as Referer.
    auto requests = service->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0]["target"], addons::ADDON_LIST_PATH);
    EXPECT_EQ(requests[0]["headers"]["token"], token);
    EXPECT_EQ(requests[0]["headers"]["referer"], service->base_url());

    // A second run finds nothing to do and uses no package request.
    service->clear_requests();
    completed.clear();
    ASSERT_TRUE(manager.start_update_thread());
    manager.join();
    EXPECT_EQ(completed, std::vector<std::string>{"插件已是最新版本"});
    EXPECT_EQ(service->requests().size(), 1u);
}

TEST_F(UpdateRun, CheckSkipsBadEntriesAndReadsTheSmallestInstalledVersion) {
    start({{{"raw",
             {{"diyname", "Corvane"},
              {"version", "1.02.3"},
              {"downloadurl_list", {{{"url", "https://127.0.0.1/a.zip"}}}}}}},
           {{"raw",
             {{"diyname", "VarnelX"},
              {"version", "9.9.9"},
              {"downloadurl_list", nlohmann::json::array()}}}},
           {{"raw", {{"diyname", "Other"}, {"version", "1.0.0"}}}},
           {{"raw", {{"version", "1.0.0"}}}},
           {{"name", "Corvane"}, {"version", "1.2.3"}}});
    GameFixture game({"retail", "classic", "era"});
    game.install("retail", "Corvane", "1.2.3");
    game.install("classic", "Corvane", "1.2.2");
    game.install("era", "Corvane", "1.2.3");
    addons::AddonsUpdateManager manager(options(game));
    EXPECT_EQ(manager.get_addon_ver("Corvane"), "1.2.2");
    EXPECT_EQ(manager.get_addon_ver("VarnelX"), "0.0.0");
    EXPECT_EQ(manager.get_addon_ver("Ostravel"), "0.0.0");  // classic supports it: missing
    log::Capture capture;
    auto found = manager.check_for_updates();
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(*found);
    ASSERT_EQ(manager.update_info().size(), 1u);
    EXPECT_EQ(manager.update_info()[0].first, "Corvane");
    EXPECT_EQ(manager.update_info()[0].second.version, "1.2.3");
    const std::string log = capture.text();
    EXPECT_NE(log.find("WARNING - 跳过版本号格式无效的 Corvane 更新元数据"), std::string::npos);
    EXPECT_NE(log.find("INFO - 跳过Other插件的更新检测"), std::string::npos);
}

TEST_F(UpdateRun, UnsupportedEverywhereIsNeverRecordedUnlessForcedThenFailsForNoPath) {
    start({{{"name", "Ostravel"}, {"version", "5.0.0"}}});
    GameFixture game({"retail", "era"});
    auto o = options(game);
    {
        addons::AddonsUpdateManager manager(o);
        EXPECT_EQ(manager.get_addon_ver("Ostravel"), std::nullopt);
        EXPECT_EQ(manager.check_for_updates(), std::optional<bool>(false));
    }
    o.force_update = true;
    std::vector<std::string> completed;
    addons::FailureList failures;
    o.on_update_complete = [&](const std::string& t) { completed.push_back(t); };
    o.on_install_failures = [&](const addons::FailureList& f) { failures = f; };
    addons::AddonsUpdateManager manager(o);
    manager.run();
    EXPECT_EQ(completed, std::vector<std::string>{"部分插件安装失败，请查看日志后重试"});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].second, "没有适合安装 Ostravel 的游戏路径");
    EXPECT_EQ(addons::format_install_failure_message(failures),
              "Ostravel插件安装失败，原因：游戏路径无效");
    // Downloaded and validated, then kept in the cache.
    EXPECT_TRUE(fs::exists(game.temp() / "program" / "download" / "Ostravel-v5.0.0.zip"));
}

TEST_F(UpdateRun, CheckFailuresGiveTheCheckFailedText) {
    start({{{"name", "Corvane"}, {"version", "1.3.0"}}});
    struct Case {
        std::string label;
        std::function<void(GameFixture&, addons::AddonsUpdateManager::Options&)> setup;
    };
    std::vector<Case> cases = {
        {"pre-release suffix in a .toc",
         [](GameFixture& g, auto&) { g.install("retail", "Corvane", "1.2.0-beta"); }},
        {"rejected token",
         [this](GameFixture& g, auto&) {
             g.install("retail", "Corvane", "1.2.0");
             token = "not-a-token";
         }},
        {"cut-off JSON",
         [this](GameFixture& g, auto&) {
             g.install("retail", "Corvane", "1.2.0");
             service->inject_fault(
                 {{"path", "/addons/cms/api.archives2/index"}, {"malformed_json", true}});
         }},
        {"no configured flavour", [](GameFixture& g, auto&) { g.table.replace({}); }},
        {"redirect to another host",
         [this](GameFixture& g, auto&) {
             g.install("retail", "Corvane", "1.2.0");
             service->inject_fault(
                 {{"path", "/addons/cms/api.archives2/index"},
                  {"location", "https://download.localhost:" + std::to_string(service->port()) +
                                   "/addons/cms/api.archives2/index?channel=12"}});
         }},
    };
    // Answers that are no add-on list at all: a failed check, never "up to date".
    for (const char* body : {R"({"code":0,"msg":"error","data":null})", R"({"data":"error"})",
                             R"([{"diyname":"Corvane"}])", R"({"code":1,"data":{"pageList":[]}})",
                             R"({"code":1,"data":{"pageList":{"data":{}}}})", R"("error")"}) {
        cases.push_back({body, [this, body](GameFixture& g, auto&) {
                             g.install("retail", "Corvane", "1.2.0");
                             service->inject_fault(
                                 {{"path", "/addons/cms/api.archives2/index"}, {"body", body}});
                         }});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        token = service->issue_token();
        GameFixture game({"retail"});
        auto o = options(game);
        c.setup(game, o);
        std::vector<std::string> completed;
        o.on_update_complete = [&](const std::string& t) { completed.push_back(t); };
        addons::AddonsUpdateManager manager(o);
        manager.run();
        EXPECT_EQ(completed, std::vector<std::string>{"插件更新检查失败，请稍后重试"});
        EXPECT_TRUE(manager.update_info().empty());
    }
    for (const auto& r : service->requests())
        EXPECT_NE(r["host"], "download.localhost") << "the token left for another host";
}

TEST_F(UpdateRun, ChineseTocVersionCountsAsMissingAndInvalidCacheIsReplaced) {
    start({{{"name", "Corvane"}, {"version", "1.3.0"}}});
    GameFixture game({"retail"});
    fs::create_directories(game.addons("retail") / "Corvane");
    write_file(game.addons("retail") / "Corvane" / "Corvane.toc", "## Version: 测试\n");
    // A broken package of that version sits in the cache.
    fs::create_directories(game.temp() / "program" / "download");
    write_file(game.temp() / "program" / "download" / "Corvane-v1.3.0.zip", "not a zip");
    auto o = options(game);
    addons::AddonsUpdateManager manager(o);
    EXPECT_EQ(manager.get_addon_ver("Corvane"), "0.0.0");
    log::Capture capture;
    ASSERT_EQ(manager.check_for_updates(), std::optional<bool>(true));
    EXPECT_TRUE(manager.download_all_updates());
    EXPECT_NE(
        capture.text().find(
            "WARNING - 本地缓存包无效，将删除并重新下载 Corvane-v1.3.0: 插件明文包不是有效 ZIP"),
        std::string::npos);
    EXPECT_NE(read_file(game.addons("retail") / "Corvane" / "Corvane.toc").find("1.3.0"),
              std::string::npos);
}

TEST_F(UpdateRun, CachedPackageIsUsedAndReinstallDownloadsItAgain) {
    start({{{"name", "VarnelX"}, {"version", "1.4.0"}}});
    GameFixture game({"retail"});
    auto o = options(game);
    {
        addons::AddonsUpdateManager first(o);
        ASSERT_EQ(first.check_for_updates(), std::optional<bool>(true));
        ASSERT_TRUE(first.download_all_updates());
    }
    const fs::path cached = game.temp() / "program" / "download" / "VarnelX-v1.4.0.zip";
    ASSERT_TRUE(fs::exists(cached));
    auto package_requests = [&] {
        int n = 0;
        for (const auto& r : service->requests())
            if (r["path"].get<std::string>().starts_with("/files/")) ++n;
        return n;
    };
    service->clear_requests();
    o.force_update = true;
    {
        log::Capture capture;
        addons::AddonsUpdateManager again(o);
        ASSERT_EQ(again.check_for_updates(), std::optional<bool>(true));
        EXPECT_TRUE(again.download_all_updates());
        EXPECT_EQ(package_requests(), 0);
        EXPECT_NE(capture.text().find("INFO - 校验并使用本地 VarnelX-v1.4.0 安装包"),
                  std::string::npos);
    }
    o.delete_local = true;
    write_file(fs::path(cached.string() + ".part"), "stale");
    {
        log::Capture capture;
        addons::AddonsUpdateManager reinstall(o);
        ASSERT_EQ(reinstall.check_for_updates(), std::optional<bool>(true));
        EXPECT_TRUE(reinstall.download_all_updates());
        EXPECT_EQ(package_requests(), 1);
        EXPECT_NE(capture.text().find("INFO - 已删除旧文件，准备重新下载 VarnelX-v1.4.0"),
                  std::string::npos);
        EXPECT_EQ(service->requests().back()["headers"].value("range", ""), "");
    }
}

TEST(DownloadAndInstall, RefusesWhatItCannotSafelyNameOrPlace) {
    GameFixture game({"retail"});
    addons::AddonsUpdateManager::Options o;
    o.pathTbl = &game.table;
    o.download_dir = game.temp() / "download";
    addons::AddonsUpdateManager manager(o);
    manager.update_info().push_back({"Corvane", {"https://127.0.0.1/x.zip", "1.2.3/../../x"}});
    EXPECT_FALSE(manager.download_and_install("Other"));
    EXPECT_TRUE(manager.install_failures().empty());
    EXPECT_FALSE(manager.download_and_install("VarnelX"));
    EXPECT_FALSE(manager.download_and_install("Corvane"));
    EXPECT_EQ(manager.install_failures(),
              (addons::FailureList{{"VarnelX", "未获取到插件更新信息"},
                                   {"Corvane", "服务器返回的插件版本号无效"}}));
    EXPECT_FALSE(fs::exists(game.temp() / "download"));

    o.download_dir.clear();
    addons::AddonsUpdateManager no_cache(o);
    no_cache.update_info().push_back({"Corvane", {"https://127.0.0.1/x.zip", "1.2.3"}});
    EXPECT_FALSE(no_cache.download_and_install("Corvane"));
    EXPECT_EQ(no_cache.install_failures(),
              (addons::FailureList{{"Corvane", "更新器未配置插件包下载目录"}}));
}

TEST(InstallFailures, SummaryReasonsFollowTheRecordedText) {
    addons::FailureList failures = {
        {"Corvane", "无法备份 retail 的旧插件目录，文件可能正被占用：[WinError 32]"},
        {"VarnelX", "下载失败：服务器插件包超过下载大小限制"},
        {"Ostravel", "插件包成员不在 Ostravel/ 根目录: 'x'"},
        {"A", "Bad ZIP file"},
        {"B", "没有适合安装 B 的游戏路径"},
        {"C", "[WinError 5] Access is denied? Permission denied"},
        {"D", "something else"},
        {"E", "The process cannot access the file because it is being used by another process"},
    };
    EXPECT_EQ(addons::format_install_failure_message(failures),
              "Corvane插件安装失败，原因：文件可能被占用\n"
              "VarnelX插件安装失败，原因：下载失败\n"
              "Ostravel插件安装失败，原因：安装包无效\n"
              "A插件安装失败，原因：安装包无效\n"
              "B插件安装失败，原因：游戏路径无效\n"
              "C插件安装失败，原因：没有文件写入权限\n"
              "D插件安装失败，原因：安装失败\n"
              "E插件安装失败，原因：文件可能被占用");
}

}  // namespace
