// The HTTP client against a real HTTPS server on loopback with its own certificate authority.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/http_client.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using namespace varnel;
using varnel::test::TempDir;

void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// A certificate authority and a server certificate for 127.0.0.1 only, made with openssl.
struct Certificates {
    TempDir dir;
    std::filesystem::path ca, other_ca, cert, key;
    Certificates() {
        ca = dir / "ca.pem";
        other_ca = dir / "other.pem";
        cert = dir / "srv.pem";
        key = dir / "srv.key";
        const std::string d = dir.path().string();
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
        run("openssl req -x509 " + ec + "-keyout " + d + "/ca.key -out " + d +
            "/ca.pem -days 2 -subj /CN=VarnelTestCA");
        run("openssl req -x509 " + ec + "-keyout " + d + "/other.key -out " + d +
            "/other.pem -days 2 -subj /CN=OtherCA");
        run("openssl req " + ec + "-keyout " + d + "/srv.key -out " + d +
            "/srv.csr -subj /CN=varnel-test");
        varnel::test::write_file(dir / "ext.cnf", "subjectAltName=IP:127.0.0.1\n");
        run("openssl x509 -req -in " + d + "/srv.csr -CA " + d + "/ca.pem -CAkey " + d +
            "/ca.key -CAcreateserial -out " + d + "/srv.pem -days 2 -extfile " + d + "/ext.cnf");
    }
};

// A forward proxy on loopback that tunnels CONNECT requests (what libcurl sends for an https
// address through an http proxy) to loopback ports, one connection at a time, and records the
// targets it was asked for.
class ConnectProxy {
  public:
    ConnectProxy() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("the proxy cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ConnectProxy() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    // Waits for one of `fds` to be readable; false once the proxy stops (looked at every 100 ms).
    bool readable(pollfd* fds, nfds_t count) const {
        while (!stopping_)
            if (::poll(fds, count, 100) > 0) return true;
        return false;
    }
    void serve() {
        pollfd p{listener_, POLLIN, 0};
        while (readable(&p, 1)) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            tunnel(client);
            ::close(client);
        }
    }
    void tunnel(int client) {
        std::string head;
        char buffer[16384];
        pollfd p{client, POLLIN, 0};
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
            if (!readable(&p, 1)) return;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string prefix = "CONNECT 127.0.0.1:";
        if (head.rfind(prefix, 0) != 0) {
            const std::string refusal = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            (void)!::write(client, refusal.data(), refusal.size());
            return;
        }
        const int target_port = std::atoi(head.c_str() + prefix.size());
        {
            std::lock_guard lock(mutex_);
            targets_.push_back(head.substr(8, head.find(' ', 8) - 8));
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(target_port));
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
            if (::write(client, ok.data(), ok.size()) == static_cast<ssize_t>(ok.size())) {
                pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                while (readable(both, 2)) {
                    const int from = (both[0].revents != 0) ? client : server;
                    const int to = from == client ? server : client;
                    const ssize_t n = ::read(from, buffer, sizeof buffer);
                    if (n <= 0 || ::write(to, buffer, static_cast<std::size_t>(n)) != n) break;
                }
            }
        }
        ::close(server);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::thread thread_;
};

class HttpClientTest : public ::testing::Test {
  protected:
    static inline Certificates* certs = nullptr;
    static void SetUpTestSuite() { certs = new Certificates(); }
    static void TearDownTestSuite() {
        delete certs;
        certs = nullptr;
    }

    void SetUp() override {
        server = std::make_unique<httplib::SSLServer>(certs->cert.c_str(), certs->key.c_str());
        server->Get("/json", [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json j = {{"token", req.get_header_value("token")},
                                {"referer", req.get_header_value("Referer")},
                                {"port", req.remote_port}};
            res.set_content(j.dump(), "application/json");
        });
        server->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "text/plain");
        });
        server->Get("/big", [](const httplib::Request&, httplib::Response& res) {
            std::string body(200'000, '\0');
            for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
            // cpp-httplib answers a Range request itself with 206 and Content-Range.
            res.set_content(body, "application/octet-stream");
        });
        server->Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/json");
        });
        server->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        server->stop();
        thread.join();
    }

    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port) + path;
    }

    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
};

TEST_F(HttpClientTest, SendsHeadersParsesJsonAndReusesTheConnection) {
    http::Client c({certs->ca, "test"});
    http::Request req;
    req.url = url("/json");
    req.headers = {{"token", "tok-1"}, {"Referer", "https://example.invalid"}};
    auto first = c.send(req);
    ASSERT_EQ(first.status, 200);
    EXPECT_TRUE(first.ok());
    EXPECT_EQ(first.header("content-type").value_or(""), "application/json");
    auto j = http::parse_json(first);
    EXPECT_EQ(j["token"], "tok-1");
    EXPECT_EQ(j["referer"], "https://example.invalid");
    auto second = http::parse_json(c.send(req));
    EXPECT_EQ(second["port"], j["port"]) << "a second request opened a new connection";

    http::Request post;
    post.method = "POST";
    post.url = url("/echo");
    post.body = R"({"code":""})";
    post.headers = {{"Content-Type", "application/json"}};
    EXPECT_EQ(c.send(post).body, post.body);
}

TEST_F(HttpClientTest, RefusesUntrustedAuthorityAndWrongHostName) {
    http::Client untrusted({certs->other_ca, "test"});
    http::Request req;
    req.url = url("/json");
    try {
        untrusted.send(req);
        FAIL() << "an untrusted certificate was accepted";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::Tls) << e.what();
    }
    // The certificate names 127.0.0.1 only; "localhost" reaches the same server.
    http::Client trusted({certs->ca, "test"});
    req.url = url("/json", "localhost");
    try {
        trusted.send(req);
        FAIL() << "a certificate for another host name was accepted";
    } catch (const http::HttpError& e) {
        EXPECT_NE(e.kind(), http::HttpError::Kind::Other) << e.what();
    }
}

TEST_F(HttpClientTest, WithoutAnAuthorityFileTheSystemsOpenSslDecides) {
    // OpenSSL's default authorities, which SSL_CERT_FILE and SSL_CERT_DIR replace.
    TempDir no_folder;
    http::Request req;
    req.url = url("/json");
    {
        varnel::test::ScopedEnv env(
            {{"SSL_CERT_FILE", certs->ca.string()}, {"SSL_CERT_DIR", no_folder.path().string()}});
        http::Client system_trust({{}, "test"});
        EXPECT_EQ(system_trust.send(req).status, 200);
    }
    varnel::test::ScopedEnv env(
        {{"SSL_CERT_FILE", certs->other_ca.string()}, {"SSL_CERT_DIR", no_folder.path().string()}});
    http::Client other_trust({{}, "test"});
    try {
        other_trust.send(req);
        FAIL() << "a certificate outside the system's authorities was accepted";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::Tls) << e.what();
    }
}

TEST_F(HttpClientTest, StreamsFixedBlocksAndResumesWithRange) {
    http::Client c({certs->ca, "test"});
    http::Request req;
    req.url = url("/big");
    std::vector<std::size_t> sizes;
    std::string body;
    long seen_status = 0;
    auto res = c.stream(
        req,
        [&](const http::Response& r) {
            seen_status = r.status;
            return true;
        },
        [&](std::string_view block) {
            sizes.push_back(block.size());
            body.append(block);
            return true;
        });
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(seen_status, 200);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{65536, 65536, 65536, 3392}));
    ASSERT_EQ(body.size(), 200'000u);
    EXPECT_EQ(body[150'000], static_cast<char>(150'000 * 7));

    req.range_from = 150'000;
    std::string tail;
    res = c.stream(req, nullptr, [&](std::string_view block) {
        tail.append(block);
        return true;
    });
    EXPECT_EQ(res.status, 206);
    EXPECT_EQ(res.header("Content-Range").value_or(""), "bytes 150000-199999/200000");
    EXPECT_EQ(tail, body.substr(150'000));

    // Stopping from the header callback ends the transfer before any body byte.
    bool got_block = false;
    res = c.stream(
        req, [](const http::Response&) { return false; },
        [&](std::string_view) {
            got_block = true;
            return true;
        });
    EXPECT_EQ(res.status, 206);
    EXPECT_FALSE(got_block);

    try {
        auto r = c.send(req, 1000);
        ADD_FAILURE() << "body of " << r.body.size() << " bytes accepted, status " << r.status;
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::Other) << e.what();
    }
}

TEST_F(HttpClientTest, RedirectsCanBeSwitchedOff) {
    http::Client c({certs->ca, "test"});
    http::Request req;
    req.url = url("/moved");
    req.follow_redirects = false;
    auto res = c.send(req);
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(res.header("Location").value_or(""), "/json");
    req.follow_redirects = true;
    res = c.send(req);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.effective_url, url("/json"));
}

TEST_F(HttpClientTest, ReadTimeoutEndsASilentTransfer) {
    http::Client c({certs->ca, "test"});
    http::Request req;
    req.url = url("/slow");
    req.read_timeout = std::chrono::milliseconds(300);
    auto start = std::chrono::steady_clock::now();
    try {
        c.send(req);
        FAIL() << "the silent server was waited for";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::Timeout) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
}

TEST_F(HttpClientTest, ConnectFailureIsReported) {
    server->stop();
    thread.join();
    thread = std::thread([] {});
    http::Client c({certs->ca, "test"});
    http::Request req;
    req.url = url("/json");
    try {
        c.send(req);
        FAIL() << "a closed port answered";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::Connect) << e.what();
    }
}

// libcurl reads the proxy from the environment itself: https_proxy carries the requests through
// the proxy's tunnel (the server's certificate still verified end to end), and no_proxy exempts
// a host from it.
TEST_F(HttpClientTest, TheEnvironmentsProxyCarriesRequestsUnlessTheHostIsExempt) {
    ConnectProxy proxy;
    for (const char* name : {"HTTPS_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"})
        ::unsetenv(name);
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    http::Request req;
    req.url = url("/json");
    {
        http::Client c({certs->ca, "test"});
        EXPECT_EQ(c.send(req).status, 200);
        EXPECT_EQ(c.send(req).status, 200);
    }
    const std::vector<std::string> one_tunnel = {"127.0.0.1:" + std::to_string(port)};
    EXPECT_EQ(proxy.targets(), one_tunnel);

    ::setenv("no_proxy", "127.0.0.1", 1);
    {
        http::Client c({certs->ca, "test"});
        EXPECT_EQ(c.send(req).status, 200);
    }
    EXPECT_EQ(proxy.targets(), one_tunnel);
    ::unsetenv("https_proxy");
    ::unsetenv("no_proxy");
}

}  // namespace
