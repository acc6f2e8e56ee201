// The package download against the stand-in service over HTTPS: resume, restart, reset, and
// every refusal, with the partial file kept or removed as the cache rules say.
#include <gtest/gtest.h>

#include "addons/addon_download.h"
#include "addons/addons_update_manager.h"
#include "app/http_client.h"
#include "app/log.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

namespace {

using namespace varnel;
using namespace varnel::test;
namespace fs = std::filesystem;

class Download : public ::testing::Test {
  protected:
    void SetUp() override {
        // A package of a few hundred kilobytes that does not compress, so blocks and ranges
        // matter.
        std::string noise;
        std::uint32_t x = 12345;
        for (int i = 0; i < 300'000; ++i) {
            x = x * 1103515245u + 12345u;
            noise.push_back(static_cast<char>(x >> 24));
        }
        fs::create_directories(source / "Corvane");
        write_file(source / "Corvane" / "Corvane.toc", "## Version: 1.3.0\n");
        write_file(source / "Corvane" / "noise.bin", noise);
        service = std::make_unique<StandInService>(
            nlohmann::json{{"addons",
                            {{{"name", "Corvane"},
                              {"version", "1.3.0"},
                              {"source_dir", source.path().string()}}}}});
        token = service->issue_token();
        http::Client client({service->ca_file()});
        http::Request list;
        list.url = service->base_url() + addons::ADDON_LIST_PATH;
        list.headers = {{"token", token}};
        auto entries = http::parse_json(client.send(list))["data"]["pageList"]["data"];
        for (const auto& e : entries)
            if (e["diyname"] == "Corvane") url = e["downloadurl_list"][0]["url"];
        ASSERT_FALSE(url.empty());
        http::Request get;
        get.url = url;
        package = client.send(get).body;
        ASSERT_GT(package.size(), 200'000u);
        path = fs::path(url).filename().string();
        service->clear_requests();
    }

    addons::AddonsUpdateManager manager(std::uint64_t limit = 0) {
        addons::AddonsUpdateManager::Options o;
        o.download_dir = dir.path();
        o.service = service->config();
        o.max_download_size = limit;
        return addons::AddonsUpdateManager(o);
    }
    fs::path local() const { return dir / "Corvane-v1.3.0.zip"; }
    fs::path part() const { return dir / "Corvane-v1.3.0.zip.part"; }
    std::string url_path() const { return url.substr(service->base_url().size()); }
    // What the download recorded, "" on success.
    std::string download(std::uint64_t limit = 0) {
        addons::AddonsUpdateManager::Options o;
        o.download_dir = dir.path();
        o.service = service->config();
        o.max_download_size = limit;
        addons::AddonsUpdateManager m(o);
        if (m._download_file(url, local(), "Corvane")) return "";
        return m.install_failures().empty() ? "?" : m.install_failures()[0].second;
    }
    std::string last_range() {
        auto requests = service->requests();
        return requests.empty() ? "<none>"
                                : requests.back()["headers"].value("range", std::string());
    }

    TempDir dir, source;
    std::unique_ptr<StandInService> service;
    std::string token, url, package, path;
};

TEST_F(Download, FreshDownloadSendsNoRangeAndNoTokenAndLeavesNoPartialFile) {
    EXPECT_EQ(download(), "");
    EXPECT_EQ(read_file(local()), package);
    EXPECT_FALSE(fs::exists(part()));
    auto requests = service->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"].value("range", ""), "");
    EXPECT_EQ(requests[0]["headers"].value("token", ""), "");
    EXPECT_EQ(requests[0]["headers"].value("referer", ""), "");
}

TEST_F(Download, PartialFileResumesWith206) {
    write_file(part(), package.substr(0, 100'000));
    EXPECT_EQ(download(), "");
    EXPECT_EQ(last_range(), "bytes=100000-");
    EXPECT_EQ(read_file(local()), package);
    EXPECT_FALSE(fs::exists(part()));
}

TEST_F(Download, AnswerOf200RewritesThePartialFileFromTheStart) {
    write_file(part(), std::string(5000, 'g'));
    service->inject_fault({{"path", url_path()}, {"status", 200}, {"body", "whole package"}});
    EXPECT_EQ(download(), "");
    EXPECT_EQ(read_file(local()), "whole package");
}

TEST_F(Download, Answer416ResetsThePartialFileAndStartsAgain) {
    write_file(part(), package + "extra bytes past the end");
    EXPECT_EQ(download(), "");
    EXPECT_EQ(read_file(local()), package);
    auto requests = service->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["headers"].value("range", ""), "");
}

TEST_F(Download, RefusalsKeepThePartialFileForTheNextRun) {
    const std::string head = package.substr(0, 100'000);
    const std::string size = std::to_string(package.size());
    const std::string last = std::to_string(package.size() - 1);
    struct Case {
        const char* label;
        nlohmann::json fault;
        std::string text;
    } cases[] = {
        {"range elsewhere",
         {{"content_range", "bytes 5-" + last + "/" + size}},
         "下载失败：服务器断点续传范围与本地临时文件不一致"},
        {"range malformed",
         {{"content_range", "bytes=100000-" + last + "/" + size}},
         "下载失败：服务器断点续传范围与本地临时文件不一致"},
        {"unknown length",
         {{"content_range", "bytes 100000-" + last + "/*"}},
         "下载失败：服务器续传没有覆盖到插件包末尾"},
        {"range not to the end",
         {{"content_range", "bytes 100000-" + last + "/" + size + "0"}},
         "下载失败：服务器续传没有覆盖到插件包末尾"},
        {"complete length over the limit",
         {{"content_range", "bytes 100000-599999999/600000000"}},
         "下载失败：服务器插件包超过下载大小限制"},
        {"length disagrees with the range",
         {{"content_length", 1000}},
         "下载失败：服务器续传长度元数据不一致"},
        {"redirect", {{"location", "/elsewhere.zip"}}, "下载失败：服务器返回不支持的下载状态: 302"},
        {"error status", {{"status", 503}, {"body", "busy"}}, "下载失败：服务器返回错误状态: 503"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write_file(part(), head);
        nlohmann::json fault = c.fault;
        fault["path"] = url_path();
        service->inject_fault(fault);
        EXPECT_EQ(download(), c.text);
        EXPECT_EQ(read_file(part()), head) << "the partial file changed";
        EXPECT_FALSE(fs::exists(local()));
        service->control("clear_faults");
    }
}

TEST_F(Download, DeclaredLengthOverTheLimitIsRefusedBeforeTheBody) {
    service->inject_fault({{"path", url_path()}, {"content_length", 600'000'000}});
    EXPECT_EQ(download(), "下载失败：服务器插件包超过下载大小限制");
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_FALSE(fs::exists(local()));
}

TEST_F(Download, BodyPastTheLimitStopsAndOnlyAnOversizedPartialFileIsDeleted) {
    // No declared length: only the running count can stop it.
    service->inject_fault({{"path", url_path()}, {"omit_content_length", true}});
    EXPECT_EQ(download(200'000), "下载失败：服务器插件包超过下载大小限制");
    EXPECT_FALSE(fs::exists(part())) << "a partial file past the limit stays";
    // Declared lengths are checked against the same limit before anything is written.
    write_file(part(), package.substr(0, 1000));
    EXPECT_EQ(download(200'000), "下载失败：服务器插件包超过下载大小限制");
    EXPECT_EQ(read_file(part()), package.substr(0, 1000));
}

TEST_F(Download, ShortBodyFailsAndTheNextRunResumesWhereItStopped) {
    service->inject_fault({{"path", url_path()}, {"truncate_at", 150'000}});
    std::string text = download();
    EXPECT_TRUE(text.starts_with("下载失败：")) << text;
    ASSERT_TRUE(fs::exists(part()));
    EXPECT_EQ(fs::file_size(part()), 150'000u);
    EXPECT_EQ(download(), "");
    EXPECT_EQ(last_range(), "bytes=150000-");
    EXPECT_EQ(read_file(local()), package);
}

TEST_F(Download, ShorterDeclaredLengthThanReceivedIsRefused) {
    // A 200 that declares less than the partial file plus body would need: the body is cut at
    // the declared length by the service, so compare received bytes with the declaration by
    // sending more than declared through grow_by on a resumed range.
    write_file(part(), package.substr(0, 100'000));
    service->inject_fault({{"path", url_path()}, {"grow_by", 10}});
    std::string text = download();
    EXPECT_TRUE(text == "下载失败：服务器续传长度元数据不一致" ||
                text == "下载失败：插件包下载长度与服务器声明不一致")
        << text;
    EXPECT_EQ(read_file(part()).substr(0, 100'000), package.substr(0, 100'000));
}

}  // namespace
