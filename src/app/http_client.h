#pragma once
// The one HTTP client every caller of the maker's web service uses (libcurl underneath).
// TLS always verifies the peer and the host name, against the system store or a configured
// certificate-authority file. Redirects are not followed unless a request asks for them, and
// then only to https addresses; a request that carries the login token (header `token`) never
// follows one to another host. One Client per thread; it reuses its connections.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnel::http {

// A transport failure: no connection, TLS failure, time-out, aborted transfer.
class HttpError : public std::runtime_error {
  public:
    enum class Kind { Connect, Tls, Timeout, Aborted, Other };
    HttpError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body;  // sent as is; set a Content-Type header with it
    // When set, the body is streamed from this file instead (its size is the Content-Length).
    std::filesystem::path body_file;
    // Off: a redirect answer is the response. On: followed to https addresses, except that a
    // request with a `token` header fails with HttpError at a redirect to another host.
    bool follow_redirects = false;
    std::chrono::milliseconds connect_timeout{10'000};
    // Longest silence while receiving; the transfer fails once no byte arrived for this long.
    std::chrono::milliseconds read_timeout{60'000};
    // Upper bound of the whole transfer; zero means none.
    std::chrono::milliseconds total_timeout{0};
    std::optional<std::uint64_t> range_from;  // sends "Range: bytes=N-"
    // Streamed bodies reach the caller in blocks of exactly this size (the last may be shorter).
    std::size_t block_size = 65536;
};

struct Response {
    long status = 0;
    std::vector<Header> headers;  // of the final response
    std::string body;             // empty for streamed requests
    std::string effective_url;
    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

struct ClientOptions {
    std::filesystem::path ca_file;  // empty: the system store
    std::string user_agent = "VarnelUpdater";
};

class Client {
  public:
    explicit Client(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Buffers the whole body; throws HttpError when it would exceed `max_body` bytes.
    Response send(const Request& request, std::size_t max_body = 64u << 20);

    // Streams the body in blocks to `on_block` once the status and headers are known
    // (`on_headers` sees them first and may return false to stop before any body byte).
    // Returning false from either aborts the transfer; the response then has what arrived.
    // When the transfer fails, the bytes received so far are delivered before HttpError.
    Response stream(const Request& request, const std::function<bool(const Response&)>& on_headers,
                    const std::function<bool(std::string_view block)>& on_block);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True for an address whose scheme is https (in any letter case).
bool is_https_url(std::string_view url);

// Parses a JSON body; throws nlohmann::json::parse_error on bad input.
nlohmann::json parse_json(const Response& response);

}  // namespace varnel::http
