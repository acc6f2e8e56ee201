// The HTTP client against the project's stand-in service: headers, JSON, redirects, ranges and
// the read time-out as the callers use them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app/http_client.h"
#include "support/stand_in.h"

namespace {

using namespace varnel;

class HttpClientStandIn : public ::testing::Test {
  protected:
    test::StandInService service;
    http::Client client{http::ClientOptions{service.ca_file()}};
    std::string list_url() const {
        return service.base_url() + "/addons/cms/api.archives2/index?channel=12";
    }
};

TEST_F(HttpClientStandIn, SendsTokenAndRefererAndParsesTheListOverOneConnection) {
    const std::string token = service.issue_token();
    http::Request req;
    req.url = list_url();
    req.headers = {{"Referer", service.base_url()}, {"token", token}};
    for (int i = 0; i < 2; ++i) {
        auto res = client.send(req);
        ASSERT_EQ(res.status, 200);
        auto body = http::parse_json(res);
        EXPECT_EQ(body["code"], 1);
        EXPECT_TRUE(body["data"]["pageList"]["data"].is_array());
    }
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["headers"]["token"], token);
    EXPECT_EQ(requests[1]["headers"]["referer"], service.base_url());
    // Without the token the service refuses: a status, not a transport failure.
    req.headers.pop_back();
    EXPECT_EQ(client.send(req).status, 401);
}

TEST_F(HttpClientStandIn, RedirectIsReportedWhenNotFollowedAndRangeGivesPartialContent) {
    service.inject_fault({{"path", "/addons/cms/api.archives2/index"}, {"location", "/elsewhere"}});
    http::Request req;
    req.url = list_url();
    req.follow_redirects = false;
    auto res = client.send(req);
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(res.header("location").value_or(""), "/elsewhere");

    const std::string token = service.issue_token();
    http::Request list;
    list.url = list_url();
    list.headers = {{"token", token}};
    const auto listing = http::parse_json(client.send(list));
    const std::string url = listing["data"]["pageList"]["data"][0]["downloadurl_list"][0]["url"];
    http::Request whole;
    whole.url = url;
    const std::string package = client.send(whole).body;
    ASSERT_GT(package.size(), 10u);
    http::Request tail;
    tail.url = url;
    tail.range_from = 10;
    std::string got;
    auto partial = client.stream(tail, nullptr, [&](std::string_view b) {
        got.append(b);
        return true;
    });
    EXPECT_EQ(partial.status, 206);
    EXPECT_EQ(got, package.substr(10));
}

// Redirects are the caller's answer unless asked for; followed ones never take the login token
// to another host, while a redirect on the same host, or one without the token, is followed.
TEST_F(HttpClientStandIn, RedirectsAreOffByDefaultAndTheTokenStaysOnItsHost) {
    const std::string token = service.issue_token();
    const std::string path = "/addons/cms/api.archives2/index";
    const std::string elsewhere =
        "https://download.localhost:" + std::to_string(service.port()) + path + "?channel=12";
    auto to_other_host = [&] {
        const auto requests = service.requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const auto& r) { return r["host"] == "download.localhost"; });
    };
    struct Case {
        const char* label;
        bool follow;
        bool with_token;
        std::string location;
        long status;         // 0: the call fails with HttpError
        bool reaches_other;  // a request arrives at the other host
    } cases[] = {
        {"default: not followed", false, true, elsewhere, 302, false},
        {"token to another host", true, true, elsewhere, 0, false},
        {"token on the same host", true, true, path + "?channel=12", 200, false},
        {"no token to another host", true, false, elsewhere, 403, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        service.clear_requests();
        service.inject_fault({{"path", path}, {"host", "127.0.0.1"}, {"location", c.location}});
        http::Request req;
        req.url = list_url();
        if (c.follow) req.follow_redirects = true;
        if (c.with_token) req.headers = {{"token", token}};
        if (c.status == 0) {
            EXPECT_THROW(client.send(req), http::HttpError);
        } else {
            EXPECT_EQ(client.send(req).status, c.status);
        }
        EXPECT_EQ(to_other_host(), c.reaches_other) << service.requests().dump();
        service.control("clear_faults");
    }
}

TEST_F(HttpClientStandIn, ReadTimeoutEndsAWaitForAnAnswer) {
    service.inject_fault({{"path", "/addons/cms/api.archives2/index"}, {"delay_ms", 3000}});
    http::Request req;
    req.url = list_url();
    req.read_timeout = std::chrono::milliseconds(400);
    auto start = std::chrono::steady_clock::now();
    try {
        client.send(req);
        FAIL() << "the delayed answer was waited for";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::Timeout) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

}  // namespace
