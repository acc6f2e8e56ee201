#pragma once
// One answer of the stand-in before it goes on the wire, and the one-shot faults that bend it.
// A Reply belongs to the request's thread; FaultList locks itself.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
struct Response;
}

namespace varnel::stand_in {

struct Reply {
    int status = 200;
    std::string content_type = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::size_t> declared_length;  // Content-Length sent; default: body size
    std::optional<std::size_t> cut_at;           // bytes sent before the connection is dropped
    bool chunked = false;                        // no Content-Length at all
    // A slowed transfer: the body goes out in blocks of `block_bytes`, with a pause before
    // every block but the first.
    std::chrono::milliseconds block_delay{0};
    std::size_t block_bytes = 65536;

    void set_header(const std::string& name, const std::string& value);
    static Reply json_body(const nlohmann::json& body, int status = 200);
    // Writes the reply into httplib's response.
    void emit(httplib::Response& res) const;
};

// The service's answer envelope: {code, msg, time, data}.
nlohmann::json envelope(int code, const std::string& msg, const nlohmann::json& data = nullptr);

// A fault waits for the first request that matches and changes that answer; `times` answers
// in all (default 1).
struct Fault {
    nlohmann::json spec;
    int remaining = 1;
};

struct FaultMatch {
    std::string method;
    std::string path;
    std::string host;
};

class FaultList {
  public:
    void add(const nlohmann::json& spec);  // throws std::invalid_argument on a bad spec
    std::optional<nlohmann::json> take(const FaultMatch& request);
    nlohmann::json pending() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
};

// Changes made after the normal answer was built (range, length, cut, growth).
void apply_fault_after(const nlohmann::json& fault, Reply& reply);
// Whether the fault replaces the answer as a whole, and that replacement.
std::optional<Reply> fault_replacement(const nlohmann::json& fault);

}  // namespace varnel::stand_in
