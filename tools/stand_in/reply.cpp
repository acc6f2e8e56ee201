#include "stand_in/reply.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

namespace varnel::stand_in {
using nlohmann::json;

namespace {
bool iequals(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

void Reply::set_header(const std::string& name, const std::string& value) {
    for (auto& [n, v] : headers) {
        if (iequals(n, name)) {
            v = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

Reply Reply::json_body(const json& body, int status) {
    Reply r;
    r.status = status;
    r.body = body.dump();
    return r;
}

void Reply::emit(httplib::Response& res) const {
    res.status = status;
    for (const auto& [n, v] : headers) res.set_header(n, v);
    auto data = std::make_shared<const std::string>(body);
    const std::size_t block = block_bytes;
    const auto pause = block_delay;
    auto wait = [pause](std::size_t offset) {
        if (offset > 0 && pause.count() > 0) std::this_thread::sleep_for(pause);
    };
    if (chunked) {
        res.set_chunked_content_provider(
            content_type, [data, block, wait](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= data->size()) {
                    sink.done();
                    return true;
                }
                wait(offset);
                const std::size_t n = std::min(block, data->size() - offset);
                return sink.write(data->data() + offset, n);
            });
        return;
    }
    const std::size_t declared = declared_length.value_or(body.size());
    const std::size_t sent = std::min({body.size(), declared, cut_at.value_or(body.size())});
    if (declared == 0) {
        res.set_content("", content_type);
        return;
    }
    // A provider with a declared length lets the length differ from what is sent: when the
    // bytes run out first, the provider fails and the connection is dropped mid-body.
    res.set_content_provider(
        declared, content_type,
        [data, sent, block, wait](std::size_t offset, std::size_t length,
                                  httplib::DataSink& sink) {
            if (offset >= sent) return false;
            wait(offset);
            const std::size_t n = std::min({length, sent - offset, block});
            return sink.write(data->data() + offset, n);
        });
}

json envelope(int code, const std::string& msg, const json& data) {
    return json{
        {"code", code}, {"msg", msg}, {"time", std::to_string(std::time(nullptr))}, {"data", data}};
}

namespace {

const std::set<std::string> kMatchKeys = {"path", "path_prefix", "method", "host", "times"};
const std::set<std::string> kEffectKeys = {
    "status",        "body",           "content_type", "location", "malformed_json",
    "content_range", "content_length", "truncate_at",  "grow_by",  "omit_content_length",
    "delay_ms",      "expire_token",   "ignore_range", "block_delay_ms", "block_bytes"};

bool matches(const json& spec, const FaultMatch& r) {
    if (spec.contains("method") && spec["method"].get<std::string>() != r.method) return false;
    if (spec.contains("host") && spec["host"].get<std::string>() != r.host) return false;
    if (spec.contains("path") && spec["path"].get<std::string>() != r.path) return false;
    if (spec.contains("path_prefix") &&
        r.path.rfind(spec["path_prefix"].get<std::string>(), 0) != 0)
        return false;
    return true;
}

}  // namespace

void FaultList::add(const json& spec) {
    if (!spec.is_object()) throw std::invalid_argument("a fault must be a JSON object");
    bool effect = false;
    for (const auto& [key, value] : spec.items()) {
        if (kEffectKeys.count(key))
            effect = true;
        else if (!kMatchKeys.count(key))
            throw std::invalid_argument("unknown fault field: " + key);
        if ((key == "path" || key == "path_prefix" || key == "method" || key == "host" ||
             key == "body" || key == "location" || key == "content_range" ||
             key == "content_type") &&
            !value.is_string())
            throw std::invalid_argument("fault field must be text: " + key);
        if ((key == "status" || key == "content_length" || key == "truncate_at" ||
             key == "grow_by" || key == "delay_ms" || key == "times" ||
             key == "block_delay_ms" || key == "block_bytes") &&
            !value.is_number_unsigned())
            throw std::invalid_argument("fault field must be a non-negative number: " + key);
    }
    if (!effect) throw std::invalid_argument("a fault needs at least one effect");
    std::lock_guard lock(mutex_);
    faults_.push_back({spec, std::max(1, spec.value("times", 1))});
}

std::optional<json> FaultList::take(const FaultMatch& request) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!matches(it->spec, request)) continue;
        json spec = it->spec;
        if (--it->remaining <= 0) faults_.erase(it);
        return spec;
    }
    return std::nullopt;
}

json FaultList::pending() const {
    std::lock_guard lock(mutex_);
    json out = json::array();
    for (const auto& f : faults_) out.push_back({{"fault", f.spec}, {"remaining", f.remaining}});
    return out;
}

void FaultList::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Reply> fault_replacement(const json& fault) {
    if (fault.value("malformed_json", false)) {
        Reply r;
        r.body = R"({"code":1,"msg":"ok","data":{"pageList":{"data":[{"diyname":)";
        return r;
    }
    if (!fault.contains("status") && !fault.contains("body") && !fault.contains("location"))
        return std::nullopt;
    Reply r;
    r.status = fault.value("status", fault.contains("location") ? 302 : 200);
    if (fault.contains("body")) {
        r.body = fault["body"].get<std::string>();
        r.content_type =
            fault.value("content_type", std::string("application/json; charset=utf-8"));
    } else {
        r.body = envelope(0, "injected fault").dump();
    }
    if (fault.contains("location")) r.set_header("Location", fault["location"].get<std::string>());
    return r;
}

void apply_fault_after(const json& fault, Reply& reply) {
    if (fault.contains("grow_by")) reply.body.append(fault["grow_by"].get<std::size_t>(), 'x');
    if (fault.contains("content_range"))
        reply.set_header("Content-Range", fault["content_range"].get<std::string>());
    if (fault.contains("content_length"))
        reply.declared_length = fault["content_length"].get<std::size_t>();
    if (fault.contains("truncate_at")) reply.cut_at = fault["truncate_at"].get<std::size_t>();
    if (fault.value("omit_content_length", false)) reply.chunked = true;
    if (fault.contains("block_delay_ms"))
        reply.block_delay = std::chrono::milliseconds(fault["block_delay_ms"].get<std::size_t>());
    if (fault.contains("block_bytes"))
        reply.block_bytes = std::max<std::size_t>(1, fault["block_bytes"].get<std::size_t>());
}

}  // namespace varnel::stand_in
