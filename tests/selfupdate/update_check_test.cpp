// The program check and download against the stand-in service over HTTPS on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/log.h"
#include "selfupdate/handover_routines.h"
#include "selfupdate/update_manager.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using varnel::selfupdate::UpdateContext;
using varnel::selfupdate::UpdateManager;
using varnel::test::StandInService;
using varnel::test::TempDir;

namespace {

// The progress card: keeps the statuses it was told to draw.
struct RecordingCard : varnel::selfupdate::UpdateView {
    void show_update(const varnel::selfupdate::UpdateViewModel& model) override {
        if (statuses.empty() || statuses.back() != model.status) statuses.push_back(model.status);
        visible = model.visible;
    }
    std::vector<std::string> statuses;
    bool visible = false;
};

class UpdateCheck : public ::testing::Test {
  protected:
    UpdateContext context_for(const StandInService& service, varnel::Dispatcher* ui = nullptr) {
        UpdateContext c;
        c.service = service.config();
        c.running_executable = dir / "install" / varnel::selfupdate::app_executable_name();
        c.local_app_data = dir / "local";
        c.temp_folder = dir / "tmp";
        c.ui = ui;
        c.quit_delay = 10ms;
        c.quit_app = [this] { ++quits; };
        return c;
    }
    void SetUp() override { fs::create_directories(dir / "tmp"); }
    // Every entry below the temporary area, as relative paths.
    std::vector<std::string> temp_entries() {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir / "tmp")) {
            out.push_back(fs::relative(e.path(), dir / "tmp").generic_string());
        }
        return out;
    }
    std::vector<std::string> file_requests(StandInService& service) {
        std::vector<std::string> out;
        for (const auto& r : service.requests()) {
            if (r["path"].get<std::string>().starts_with("/files/")) out.push_back(r["path"]);
        }
        return out;
    }
    TempDir dir;
    std::atomic<int> quits = 0;
    std::atomic<int> continued = 0;
};

}  // namespace

TEST_F(UpdateCheck, SameVersionIsNoUpdateAndTheContinuationRuns) {
    StandInService service(json{{"program", {{"version", "2.7.0"}}}});
    varnel::test::TestLoop ui;
    UpdateManager manager(
        "2.7.0", context_for(service, &ui), [&] { ++continued; }, false);
    varnel::log::Capture capture;
    manager.check_for_updates();
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(manager.has_new().has_value());
    EXPECT_TRUE(manager.check_succeeded());
    EXPECT_EQ(manager.update_info()->version, "2.7.0");
    EXPECT_TRUE(capture.contains("INFO - 软件更新检查时间："));
    EXPECT_TRUE(capture.contains("INFO - 更新状态: 已是最新版本"));
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["target"], "/addons/cms/api.archives/index?channel=24");
    EXPECT_EQ(requests[0]["headers"]["referer"], service.base_url());
    EXPECT_FALSE(requests[0]["headers"].contains("token") &&
                 !requests[0]["headers"]["token"].is_null());
    EXPECT_TRUE(file_requests(service).empty());
}

// The card is redrawn from what workers hand over; with nothing waiting no poll stays armed,
// so an idle program with a card model never wakes for it.
TEST_F(UpdateCheck, CardPollIsArmedOnlyWhileWorkersHaveChangesWaiting) {
    StandInService service(json{{"program", {{"version", "2.7.0"}}}});
    varnel::test::TestLoop ui;
    RecordingCard card;
    UpdateContext context = context_for(service, &ui);
    context.view = &card;
    UpdateManager manager("2.7.0", std::move(context), nullptr, false);
    EXPECT_EQ(ui.queued(), 0u);
    std::thread worker([&] { manager.check_for_updates(); });
    worker.join();
    EXPECT_EQ(ui.queued(), 1u);  // one poll for all the statuses of the check
    ASSERT_TRUE(ui.run_until([&] { return manager.view().status == "已是最新版本"; }, 5s));
    EXPECT_FALSE(card.visible);
    ASSERT_FALSE(card.statuses.empty());
    EXPECT_EQ(card.statuses.back(), "已是最新版本");
    ui.run_for(3 * varnel::selfupdate::kViewPollInterval);
    EXPECT_EQ(ui.queued(), 0u);
}

TEST_F(UpdateCheck, NumericOrderFindsTheNewerVersionInCheckOnlyMode) {
    StandInService service(json{{"program", {{"version", "2.10.0"}}}});
    UpdateManager manager(
        "2.9.9", context_for(service), [&] { ++continued; }, true);
    varnel::log::Capture capture;
    manager.check_for_updates();
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(manager.has_new(), true);
    EXPECT_TRUE(capture.contains("INFO - 发现新版本: 2.10.0"));
    // Check-only mode downloads nothing.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(file_requests(service).empty());
    EXPECT_TRUE(manager.update_info()->package_hash.starts_with("sha256:"));
}

TEST_F(UpdateCheck, FailedChecksRunTheContinuationAndLeaveCheckSucceededFalse) {
    struct Case {
        const char* what;
        json scenario;
        json fault;
        const char* status;
    };
    std::vector<Case> cases = {
        {"empty list", json{{"programs", json::array()}}, nullptr, "检查更新失败: "},
        {"no package address",
         json{{"program", {{"raw", {{"version", "2.8.0"}, {"downloadurl_list", json::array()}}}}}},
         nullptr, "检查更新失败: 服务器未提供软件更新包地址"},
        {"version that does not compare", json{{"program", {{"version", "2.8.x"}}}}, nullptr,
         "检查更新失败: 无法识别的版本号: 2.8.x"},
        {"server error", json{{"program", {{"version", "2.8.0"}}}},
         json{{"path", "/addons/cms/api.archives/index"}, {"status", 500}},
         "检查更新失败: HTTP 500"},
        {"broken answer", json{{"program", {{"version", "2.8.0"}}}},
         json{{"path", "/addons/cms/api.archives/index"}, {"malformed_json", true}},
         "检查更新失败: "},
    };
    // A digest that is named but unusable refuses the release like a missing package.
    for (const json& sha256 : {json("abc"), json(std::string(63, 'a')), json(std::string(65, 'a')),
                               json(std::string(63, 'a') + "g"), json(""), json(12345)}) {
        cases.push_back({"malformed sha256",
                         json{{"program",
                               {{"raw",
                                 {{"version", "2.8.0"},
                                  {"downloadurl_list", {{{"url", "{base}/files/p.zip"}}}},
                                  {"sha256", sha256}}}}}},
                         nullptr, "检查更新失败: 服务器提供的软件更新包校验值无效"});
    }
    for (const auto& c : cases) {
        StandInService service(c.scenario);
        if (!c.fault.is_null()) service.inject_fault(c.fault);
        varnel::test::TestLoop ui;
        continued = 0;
        UpdateManager manager(
            "2.7.0", context_for(service, &ui), [&] { ++continued; }, false);
        varnel::log::Capture capture;
        manager.check_for_updates();
        EXPECT_EQ(continued, 1) << c.what;
        EXPECT_FALSE(manager.check_succeeded()) << c.what;
        EXPECT_FALSE(manager.has_new().has_value()) << c.what;
        EXPECT_TRUE(capture.contains(std::string("INFO - 更新状态: ") + c.status))
            << c.what << "\n"
            << capture.text();
        ui.run_until([&] { return !manager.view().status.starts_with("正在"); }, 1s);
        EXPECT_FALSE(manager.view().visible) << c.what;
        EXPECT_TRUE(file_requests(service).empty()) << c.what;
    }
}

TEST_F(UpdateCheck, RecentSuccessIsSharedByAllManagersForSixtySeconds) {
    StandInService service(json{{"program", {{"version", "2.7.0"}}}});
    UpdateManager first("2.7.0", context_for(service), nullptr, true);
    first.check_for_updates();
    auto succeeded_at = std::chrono::steady_clock::now();
    EXPECT_TRUE(UpdateManager::has_recent_successful_check());
    EXPECT_TRUE(UpdateManager::has_recent_successful_check(60, succeeded_at + 59s));
    EXPECT_FALSE(UpdateManager::has_recent_successful_check(60, succeeded_at + 61s));

    // A later failed check does not erase the earlier success.
    StandInService empty(json{{"programs", json::array()}});
    UpdateManager second("2.7.0", context_for(empty), nullptr, true);
    second.check_for_updates();
    EXPECT_FALSE(second.check_succeeded());
    EXPECT_TRUE(UpdateManager::has_recent_successful_check());
}

TEST_F(UpdateCheck, PlainHttpPackageAddressDownloadsNothing) {
    StandInService service(
        json{{"program", {{"version", "2.8.0"}, {"url", "http://127.0.0.1:9/VarnelUpdater.zip"}}}});
    varnel::test::TestLoop ui;
    RecordingCard card;
    auto context = context_for(service, &ui);
    context.view = &card;
    UpdateManager manager(
        "2.7.0", std::move(context), [&] { ++continued; }, false);
    manager.check_for_updates();
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(manager.has_new(), true);
    ASSERT_TRUE(ui.run_until([&] { return manager.view().status.starts_with("下载失败: "); }, 10s))
        << manager.view().status;
    EXPECT_TRUE(manager.view().visible);
    // The card was told each status in turn and draws the manager's own model.
    ASSERT_FALSE(card.statuses.empty());
    EXPECT_EQ(card.statuses.back(), manager.view().status);
    EXPECT_NE(std::find(card.statuses.begin(), card.statuses.end(), "发现新版本: 2.8.0"),
              card.statuses.end());
    EXPECT_TRUE(card.visible);
    EXPECT_EQ(manager.view().target_line, "新版本  v2.8.0");
    EXPECT_TRUE(file_requests(service).empty());
    EXPECT_EQ(quits, 0);
    for (const auto& entry : temp_entries()) {
        EXPECT_EQ(entry.find("update_package.zip"), std::string::npos) << entry;
    }
}

TEST_F(UpdateCheck, DownloadWithoutLengthShowsSpeedButNoPercentage) {
    StandInService service(json{{"program", {{"version", "2.8.0"}}}});
    service.inject_fault(json{{"path_prefix", "/files/"}, {"omit_content_length", true}});
    varnel::test::TestLoop ui;
    UpdateManager manager("2.7.0", context_for(service, &ui), nullptr, false);
    bool saw_speed = false;
    manager.check_for_updates();
    // The stand-in's default package has no updater for this system, so the run ends at the
    // hand-over; by then the download has been shown.
    ASSERT_TRUE(ui.run_until(
        [&] {
            saw_speed = saw_speed || manager.view().transfer.starts_with("下载速度  ");
            EXPECT_EQ(manager.view().percent_text, "0%");
            return manager.view().status.starts_with("安装更新失败: ");
        },
        10s))
        << manager.view().status;
    EXPECT_TRUE(saw_speed);
    EXPECT_EQ(file_requests(service).size(), 1u);
}

TEST_F(UpdateCheck, PackageThatDoesNotMatchItsDigestIsRefused) {
    StandInService service(json{{"program", {{"version", "2.8.0"}}}});
    service.inject_fault(json{{"path_prefix", "/files/"}, {"grow_by", 16}});
    varnel::test::TestLoop ui;
    UpdateManager manager("2.7.0", context_for(service, &ui), nullptr, false);
    manager.check_for_updates();
    ASSERT_TRUE(ui.run_until(
        [&] { return manager.view().status == "下载的文件校验失败，请重新下载"; }, 10s))
        << manager.view().status;
    EXPECT_EQ(quits, 0);
}

TEST_F(UpdateCheck, PackageLayoutDecidesTheApplicationFolder) {
    struct Case {
        json files;
        const char* status_prefix;
    };
    std::vector<Case> cases = {
        // Only the former name: accepted, and the hand-over goes on to the updater program.
        {json{{"VarnelVIP/VarnelVIP", "x"}, {"VarnelVIP/_internal/readme", "x"}},
         "安装更新失败: 找不到独立更新器"},
        {json{{"Other/VarnelUpdater", "x"}},
         "安装更新失败: 更新包目录结构错误，缺少: VarnelUpdater 或 VarnelVIP"},
        {json{{"../evil", "x"}}, "解压失败: 解压后目录为空，可能是压缩包损坏"},
    };
    for (const auto& c : cases) {
        StandInService service(json{{"program", {{"version", "2.8.0"}, {"files", c.files}}}});
        varnel::test::TestLoop ui;
        UpdateManager manager("2.7.0", context_for(service, &ui), nullptr, false);
        manager.check_for_updates();
        EXPECT_TRUE(
            ui.run_until([&] { return manager.view().status.starts_with(c.status_prefix); }, 10s))
            << c.files.dump() << ": " << manager.view().status;
    }
}

TEST_F(UpdateCheck, ACutDownloadOffersARetryAndTheWayOnToSignIn) {
    StandInService service(json{{"program", {{"version", "2.8.0"}}}});
    service.inject_fault(json{{"path_prefix", "/files/"}, {"truncate_at", 100}, {"times", 2}});
    varnel::test::TestLoop ui;
    UpdateManager manager(
        "2.7.0", context_for(service, &ui), [&] { ++continued; }, false);
    EXPECT_FALSE(manager.failed());
    manager.continue_without_update();  // nothing failed: nothing happens
    EXPECT_EQ(continued, 0);
    manager.check_for_updates();
    auto failed_once = [&] { return manager.view().failed; };
    ASSERT_TRUE(ui.run_until(failed_once, 10s)) << manager.view().status;
    EXPECT_TRUE(manager.view().status.starts_with("下载失败: ")) << manager.view().status;
    EXPECT_TRUE(manager.failed());
    EXPECT_EQ(manager.view().closing, "更新没有完成。可以重新下载，或先继续登录使用当前版本。");
    EXPECT_TRUE(manager.view().visible);

    // A retry starts over: the card leaves its failed state, and fails again on the second cut.
    manager.retry_download();
    EXPECT_FALSE(manager.view().failed);
    EXPECT_EQ(manager.view().percent_text, "0%");
    manager.retry_download();  // already running: no second attempt
    ASSERT_TRUE(ui.run_until(failed_once, 10s)) << manager.view().status;
    EXPECT_EQ(file_requests(service).size(), 2u);
    EXPECT_EQ(continued, 0);

    // Going on hides the card and runs the continuation once.
    manager.continue_without_update();
    manager.continue_without_update();
    EXPECT_FALSE(manager.view().visible);
    EXPECT_FALSE(manager.view().failed);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(quits, 0);
}
