#pragma once
// A plain HTTPS client for tests (libcurl), with verification always on: against the given
// authority file, or the system store when it is empty. Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnel::test {

struct FormPart {
    std::string name;
    std::string value;
    std::string filename;  // set: a file part with `value` as its bytes
    std::string content_type;
};

struct HttpsCall {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;            // sent as is (with method POST and no form)
    std::vector<FormPart> form;  // a multipart body
    std::filesystem::path ca_file;
    long timeout_ms = 15000;
};

struct HttpsReply {
    int curl_code = 0;  // 0: the transfer completed
    std::string error;  // libcurl's text when it did not
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::string> header(const std::string& name) const;  // any case
};

HttpsReply https_call(const HttpsCall& call);

}  // namespace varnel::test
