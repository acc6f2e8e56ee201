#include "app/service_config.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "app/log.h"

namespace varnel::service {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// "https://host[:port]" with nothing after it; a trailing slash is dropped.
bool is_base_url(std::string& url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    constexpr std::string_view scheme = "https://";
    if (url.rfind(scheme, 0) != 0 || url.size() == scheme.size()) return false;
    const std::string_view rest = std::string_view(url).substr(scheme.size());
    return rest.find_first_of("/?#@ \t\r\n\\") == std::string_view::npos;
}

bool is_host_name(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
    return host.front() != '.' && host.back() != '.';
}

}  // namespace

ServiceConfig default_service_config() {
    return ServiceConfig{std::string(kDefaultServiceUrl),
                         {},
                         std::string(kDefaultUploadHost),
                         std::string(kDefaultDownloadHost)};
}

ServiceConfig service_config() {
    ServiceConfig config = default_service_config();
    if (std::string url = env("VARNELUPDATER_SERVICE_URL"); !url.empty()) {
        if (is_base_url(url))
            config.base_url = url;
        else
            log::warning("VARNELUPDATER_SERVICE_URL 不是有效的 HTTPS 地址，已忽略");
    }
    if (std::string ca = env("VARNELUPDATER_CA_FILE"); !ca.empty()) config.ca_file = ca;
    for (auto [name, target] : {std::pair{"VARNELUPDATER_UPLOAD_HOST", &config.upload_host},
                                std::pair{"VARNELUPDATER_DOWNLOAD_HOST", &config.download_host}}) {
        std::string host = env(name);
        if (host.empty()) continue;
        for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (is_host_name(host))
            *target = host;
        else
            log::warning("{} 不是有效的主机名，已忽略", name);
    }
    return config;
}

}  // namespace varnel::service
