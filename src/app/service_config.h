#pragma once
// Where the maker's web service is: the base address, the trusted certificate authority and
// the cloud storage hosts. Built-in defaults, overridden by environment variables
// (VARNELUPDATER_SERVICE_URL, VARNELUPDATER_CA_FILE, VARNELUPDATER_UPLOAD_HOST,
// VARNELUPDATER_DOWNLOAD_HOST); an invalid value is logged and the default kept. Also the
// service's request paths. Any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace varnel::service {

struct ServiceConfig {
    std::string base_url;           // "https://host[:port]", no trailing slash; also the Referer
    std::filesystem::path ca_file;  // empty: the system's certificate store
    std::string upload_host;        // object-storage upload host name
    std::string download_host;      // backup download host name
};

inline constexpr std::string_view kDefaultServiceUrl = "https://api.varnel.example";
inline constexpr std::string_view kDefaultUploadHost = "upload.varnel.example";
inline constexpr std::string_view kDefaultDownloadHost = "download.varnel.example";

// The built-in defaults alone.
ServiceConfig default_service_config();
// The defaults with the environment's overrides.
ServiceConfig service_config();

// Request paths, appended to the base address.
namespace paths {
inline constexpr std::string_view kProgramList = "/addons/cms/api.archives/index?channel=24";
inline constexpr std::string_view kAddonList = "/addons/cms/api.archives2/index?channel=12";
inline constexpr std::string_view kLoginAddress = "/addons/cms/api.login/wxqrlogin";
inline constexpr std::string_view kTokenByState = "/addons/cms/api.login/getTokenByState";
inline constexpr std::string_view kTokenCheck = "/api/token/check";
inline constexpr std::string_view kTokenRefresh = "/api/token/refresh";
inline constexpr std::string_view kLogout = "/addons/cms/api.user/logout";
// The account profile of the `token` header: GET, answer data {id, nickname}; HTTP 401 (with
// code 401 in the envelope) when the token is not accepted.
inline constexpr std::string_view kAccountProfile = "/addons/cms/api.user/profile";
inline constexpr std::string_view kCloudPrefix = "/addons/vip/api.userfile";
}  // namespace paths

}  // namespace varnel::service
