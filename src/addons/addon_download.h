#pragma once
// The bounded, resumable download of one add-on package into the cache. Runs on the update
// worker with that worker's HTTP client.

#include <cstdint>
#include <filesystem>
#include <string>

#include "addons/addon_package.h"
#include "app/http_client.h"

namespace varnel::addons {

// Downloads `url` to `local_path` through "<local_path>.part", resuming a partial file with a
// Range request; at most two attempts (a 416 answer resets the partial file once). Throws
// AddonPackageError with the user text, or http::HttpError; the partial file is then kept so a
// later run resumes. `limit` bounds the partial file plus the answer.
void download_package(http::Client& client, const std::string& url,
                      const std::filesystem::path& local_path,
                      std::uint64_t limit = MAX_ADDON_DOWNLOAD_SIZE);

// "<path>.part"
std::filesystem::path partial_path(const std::filesystem::path& local_path);

}  // namespace varnel::addons
