#pragma once
// Where the maker's web service is: the base address, the trusted certificate authority and
// the cloud storage hosts. Built-in defaults, overridden by environment variables
// (VARNELUPDATER_SERVICE_URL, VARNELUPDATER_CA_FILE, VARNELUPDATER_UPLOAD_HOST,
// VARNELUPDATER_DOWNLOAD_HOST). Any thread.

#include <filesystem>
#include <string>

namespace varnel::service {

struct ServiceConfig {
    std::string base_url;            // "https://host[:port]", no trailing slash; also the Referer
    std::filesystem::path ca_file;   // empty: the system's certificate store
    std::string upload_host;         // object-storage upload host name
    std::string download_host;       // backup download host name
};

ServiceConfig service_config();

}  // namespace varnel::service
