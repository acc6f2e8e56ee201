#pragma once
// Fetching the program package: address rules, the streamed HTTPS download with its progress,
// and the digest check. Any thread (one call per transfer).

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace varnel::selfupdate {

// The downloaded bytes do not match the digest the service named.
class DigestMismatch : public std::runtime_error {
  public:
    DigestMismatch() : std::runtime_error("下载的文件校验失败，请重新下载") {}
};

// "https://host:port" of an address.
std::string scheme_and_host(const std::string& url);
// `reference` resolved against `base`; an address with a scheme is used unchanged.
std::string resolve_url(const std::string& base, const std::string& reference);
bool is_https_url(const std::string& url);

// The named digest ("sha256", "md5", ...) of a file in lower-case hexadecimal.
std::string file_digest_hex(const std::filesystem::path& file, const std::string& algorithm);

// Percentage of the declared length (0 without one) and kilobytes per second so far.
using DownloadProgress = std::function<void(int percent, double speed_kib)>;

// Streams `url` (HTTPS only, certificate verified against `ca_file` or the system store) into
// `file`, reporting progress after every block of at most 8,192 bytes. `expected_digest`
// ("sha256:<hex>", or empty for none) is checked at the end. Throws DigestMismatch, or
// another exception with the reason.
void download_package(const std::string& url, const std::filesystem::path& file,
                      const std::filesystem::path& ca_file, const std::string& expected_digest,
                      const DownloadProgress& progress);

}  // namespace varnel::selfupdate
