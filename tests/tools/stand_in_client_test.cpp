// The program's own HTTP client reaches the stand-in only through the service settings: the
// base address and the trusted authority come from the environment, verification stays on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/http_client.h"
#include "app/service_config.h"
#include "support/stand_in.h"

namespace varnel::test {
namespace {

class StandInClientTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ::unsetenv("VARNELUPDATER_SERVICE_URL");
        ::unsetenv("VARNELUPDATER_CA_FILE");
    }
};

TEST_F(StandInClientTest, ProgramClientTrustsTheAuthorityNamedInTheSettings) {
    StandInService service;
    ::setenv("VARNELUPDATER_SERVICE_URL", service.base_url().c_str(), 1);
    const std::string list_url = service.base_url() + std::string(service::paths::kProgramList);

    // Without the authority file the system store does not know the stand-in's authority.
    {
        http::Client client(
            http::ClientOptions{service::service_config().ca_file, "VarnelUpdater"});
        http::Request request;
        request.url = list_url;
        try {
            client.send(request);
            ADD_FAILURE() << "an untrusted server was accepted";
        } catch (const http::HttpError& e) {
            EXPECT_EQ(e.kind(), http::HttpError::Kind::Tls) << e.what();
        }
    }

    ::setenv("VARNELUPDATER_CA_FILE", service.ca_file().c_str(), 1);
    const service::ServiceConfig config = service::service_config();
    EXPECT_EQ(config.base_url, service.base_url());
    http::Client client(http::ClientOptions{config.ca_file, "VarnelUpdater"});
    http::Request request;
    request.url = config.base_url + std::string(service::paths::kProgramList);
    request.headers = {{"Referer", config.base_url}};
    const http::Response response = client.send(request);
    ASSERT_EQ(response.status, 200);
    const auto body = http::parse_json(response);
    EXPECT_EQ(body["data"]["pageList"]["data"][0]["version"], "2.7.0");
    EXPECT_EQ(service.requests().back()["headers"]["referer"], config.base_url);
}

TEST_F(StandInClientTest, AutoScanIssuesATokenAfterTheDelay) {
    StandInService service(nullptr, {"--auto-scan", "1"});
    http::Client client(http::ClientOptions{service.ca_file(), "VarnelUpdater"});
    auto post = [&](std::string_view path, const nlohmann::json& body) {
        http::Request request;
        request.method = "POST";
        request.url = service.base_url() + std::string(path);
        request.headers = {{"Content-Type", "application/json"}};
        request.body = body.dump();
        return http::parse_json(client.send(request));
    };
    const auto qrmap = post(service::paths::kLoginAddress, {{"code", ""}})["data"]["qrmap"];
    const nlohmann::json state = {{"state", qrmap["state"]}};
    EXPECT_EQ(post(service::paths::kTokenByState, state)["data"]["token"], "null");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string token = post(service::paths::kTokenByState, state)["data"]["token"];
    EXPECT_EQ(token.size(), 32u);

    http::Request profile;
    profile.url = service.base_url() + std::string(service::paths::kAccountProfile);
    profile.headers = {{"token", token}};
    EXPECT_EQ(http::parse_json(client.send(profile))["data"]["nickname"], "测试玩家");
}

}  // namespace
}  // namespace varnel::test
