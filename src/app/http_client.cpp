#include "app/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/text.h"

namespace varnel::http {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The first request chooses the TLS back end for the process (libcurl allows one choice, made
// before its initialisation). On Windows, libcurl carries two: with a configured authority file,
// OpenSSL verifies the chain and the host name against that file alone; without one, Schannel
// verifies against the Windows certificate store, which fetches missing roots the way the
// system does. Linux builds have one back end and ignore the choice.
void global_init(const ClientOptions& options) {
    static std::once_flag once;
    std::call_once(once, [&] {
#ifdef _WIN32
        curl_global_sslset(
            options.ca_file.empty() ? CURLSSLBACKEND_SCHANNEL : CURLSSLBACKEND_OPENSSL, nullptr,
            nullptr);
#else
        (void)options;
#endif
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

HttpError::Kind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpError::Kind::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::Kind::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return HttpError::Kind::Tls;
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_WRITE_ERROR:
            return HttpError::Kind::Aborted;
        default:
            return HttpError::Kind::Other;
    }
}

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
    Response response;
    const std::function<bool(const Response&)>* on_headers = nullptr;
    const std::function<bool(std::string_view)>* on_block = nullptr;
    std::size_t block_size = 65536;
    std::string pending;  // bytes of an unfinished block
    bool headers_reported = false;
    bool stopped_by_caller = false;
    // Set for requests that carry the login token: redirects stay on `origin`.
    bool same_origin_only = false;
    std::string current_url;  // the address of the response being received
    std::string failure;      // set by our own callbacks when they end the transfer
    HttpError::Kind failure_kind = HttpError::Kind::Other;
    // Read time-out bookkeeping.
    std::chrono::milliseconds read_timeout{0};
    SteadyClock::time_point last_activity = SteadyClock::now();
    curl_off_t last_dlnow = -1;

    bool report_headers() {
        if (headers_reported) return true;
        headers_reported = true;
        if (on_headers && *on_headers && !(*on_headers)(response)) {
            stopped_by_caller = true;
            return false;
        }
        return true;
    }

    bool deliver(std::string_view block) {
        if (!(*on_block)(block)) {
            stopped_by_caller = true;
            return false;
        }
        return true;
    }

    bool take(std::string_view data) {
        if (!report_headers()) return false;
        if (!pending.empty()) {
            std::size_t need = block_size - pending.size();
            std::size_t n = std::min(need, data.size());
            pending.append(data.substr(0, n));
            data.remove_prefix(n);
            if (pending.size() < block_size) return true;
            if (!deliver(pending)) return false;
            pending.clear();
        }
        while (data.size() >= block_size) {
            if (!deliver(data.substr(0, block_size))) return false;
            data.remove_prefix(block_size);
        }
        pending.append(data);
        return true;
    }

    bool finish() {
        if (!report_headers()) return false;
        if (!pending.empty()) {
            bool ok = deliver(pending);
            pending.clear();
            return ok;
        }
        return true;
    }
};

// Scheme, host and port of `location` read against `base`; nothing when it cannot be read.
struct Origin {
    std::string scheme, host, port, url;
};
std::optional<Origin> origin_of(const std::string& base, std::string_view location) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Origin> out;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        (location.empty() ||
         curl_url_set(u, CURLUPART_URL, std::string(location).c_str(), 0) == CURLUE_OK)) {
        auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
            char* text = nullptr;
            if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
            std::string value = text;
            curl_free(text);
            return value;
        };
        auto scheme = part(CURLUPART_SCHEME, 0);
        auto host = part(CURLUPART_HOST, 0);
        auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
        auto url = part(CURLUPART_URL, 0);
        if (scheme && host && port && url) {
            std::transform(host->begin(), host->end(), host->begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            out = Origin{*scheme, *host, *port, *url};
        }
    }
    curl_url_cleanup(u);
    return out;
}

bool same_origin(const Origin& a, const Origin& b) {
    return iequals(a.scheme, b.scheme) && a.host == b.host && a.port == b.port;
}

size_t header_callback(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    t.last_activity = SteadyClock::now();
    if (line.starts_with("HTTP/")) {
        // A new response (an interim one, or the next one of a redirect chain) starts.
        t.response.headers.clear();
        auto sp = line.find(' ');
        long status = 0;
        if (sp != std::string_view::npos) {
            auto rest = line.substr(sp + 1);
            std::from_chars(rest.data(), rest.data() + rest.size(), status);
        }
        t.response.status = status;
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view name = trim(line.substr(0, colon));
        std::string_view value = trim(line.substr(colon + 1));
        if (t.same_origin_only && t.response.status >= 300 && t.response.status < 400 &&
            iequals(name, "Location")) {
            // Checked before libcurl follows it, so the token never leaves for another host.
            auto from = origin_of(t.current_url, {});
            auto to = origin_of(t.current_url, value);
            if (!from || !to || !same_origin(*from, *to)) {
                t.failure = "redirect to another host refused";
                t.failure_kind = HttpError::Kind::Other;
                return 0;
            }
            t.current_url = to->url;
        }
        t.response.headers.push_back({std::string(name), std::string(value)});
    }
    return size * count;
}

size_t write_callback(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.last_activity = SteadyClock::now();
    if (!t.take(std::string_view(data, size * count))) return CURL_WRITEFUNC_ERROR;
    return size * count;
}

std::size_t read_body_callback(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& file = *static_cast<std::ifstream*>(user);
    file.read(buffer, static_cast<std::streamsize>(size * count));
    return file.bad() ? CURL_READFUNC_ABORT : static_cast<std::size_t>(file.gcount());
}

int progress_callback(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto& t = *static_cast<Transfer*>(user);
    auto now = SteadyClock::now();
    if (dlnow + ulnow != t.last_dlnow) {
        t.last_dlnow = dlnow + ulnow;
        t.last_activity = now;
        return 0;
    }
    if (t.read_timeout.count() > 0 && now - t.last_activity > t.read_timeout) {
        t.failure = "no data received for " + std::to_string(t.read_timeout.count()) + " ms";
        t.failure_kind = HttpError::Kind::Timeout;
        return 1;
    }
    return 0;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

struct Client::Impl {
    ClientOptions options;
    CURL* easy = nullptr;  // made with the first request

    Response perform(const Request& request, Transfer& t) {
        if (!easy) {
            global_init(options);
            easy = curl_easy_init();
            if (!easy) throw HttpError(HttpError::Kind::Other, "curl_easy_init failed");
        }
        CURL* curl = easy;
        curl_easy_reset(curl);  // keeps the connection cache and TLS sessions
        char errbuf[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.ca_file.empty()) {
            // UTF-8: OpenSSL and Schannel on Windows open the file by its wide name.
            curl_easy_setopt(curl, CURLOPT_CAINFO, platform::path_text(options.ca_file).c_str());
        } else {
#ifdef _WIN32
            curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
        }
        if (!options.user_agent.empty())
            curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request.connect_timeout.count()));
        if (request.total_timeout.count() > 0)
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(request.total_timeout.count()));
        t.read_timeout = request.read_timeout;
        t.current_url = request.url;
        t.same_origin_only = request.follow_redirects &&
                             std::any_of(request.headers.begin(), request.headers.end(),
                                         [](const Header& h) { return iequals(h.name, "token"); });
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress_callback);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header_callback);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_callback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);

        std::string range;
        if (request.range_from) {
            range = std::to_string(*request.range_from) + "-";
            curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        }
        if (request.method == "GET") {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        std::ifstream body_file;  // wide paths on Windows, unlike fopen
        if (!request.body_file.empty()) {
            body_file.open(request.body_file, std::ios::binary);
            std::error_code size_ec;
            const auto size = std::filesystem::file_size(request.body_file, size_ec);
            if (!body_file || size_ec)
                throw HttpError(HttpError::Kind::Other, "cannot read the request body file");
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            if (request.method != "POST")
                curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_body_callback);
            curl_easy_setopt(curl, CURLOPT_READDATA, &body_file);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        } else if (request.method != "GET" && request.method != "HEAD") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
        }
        curl_slist* headers = nullptr;
        for (const auto& h : request.headers) {
            std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
            headers = curl_slist_append(headers, line.c_str());
        }
        // No "Expect: 100-continue" round trip for bodies.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

        t.last_activity = SteadyClock::now();
        CURLcode code = curl_easy_perform(curl);
        curl_slist_free_all(headers);

        char* effective = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            t.response.effective_url = effective;
        long status = 0;
        if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status)
            t.response.status = status;

        if (code == CURLE_OK) {
            t.finish();
            return std::move(t.response);
        }
        if (t.stopped_by_caller) return std::move(t.response);
        // The bytes that did arrive still reach the caller (a resumable download keeps them).
        if (t.headers_reported && !t.pending.empty()) t.finish();
        if (!t.failure.empty()) throw HttpError(t.failure_kind, t.failure);
        std::string what = curl_easy_strerror(code);
        if (errbuf[0]) what += std::string(": ") + errbuf;
        throw HttpError(kind_of(code), what);
    }
};

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

Client::~Client() {
    if (impl_ && impl_->easy) curl_easy_cleanup(impl_->easy);
}

Response Client::send(const Request& request, std::size_t max_body) {
    std::string body;
    bool too_big = false;
    std::function<bool(const Response&)> on_headers;
    std::function<bool(std::string_view)> on_block = [&](std::string_view block) {
        if (body.size() + block.size() > max_body) {
            too_big = true;
            return false;
        }
        body.append(block);
        return true;
    };
    Transfer t;
    t.on_headers = &on_headers;
    t.on_block = &on_block;
    Response response = impl_->perform(request, t);
    if (too_big)
        throw HttpError(HttpError::Kind::Other,
                        "response body exceeds " + std::to_string(max_body) + " bytes");
    response.body = std::move(body);
    return response;
}

Response Client::stream(const Request& request,
                        const std::function<bool(const Response&)>& on_headers,
                        const std::function<bool(std::string_view block)>& on_block) {
    Transfer t;
    t.on_headers = &on_headers;
    t.on_block = &on_block;
    if (request.block_size > 0) t.block_size = request.block_size;
    return impl_->perform(request, t);
}

bool is_https_url(std::string_view url) {
    return url.size() >= 8 && iequals(url.substr(0, 8), "https://");
}

nlohmann::json parse_json(const Response& response) { return nlohmann::json::parse(response.body); }

}  // namespace varnel::http
