#pragma once
// The client of the cloud backup service: limits, the latest backup, the one-time upload
// authorisation, the form upload straight to the object storage (streamed from disk), the
// confirmation, and the verified download. Every returned value is validated; every failure is
// a CloudBackupError (or CloudBackupAuthError) whose text is shown to the player. One client
// per cloud operation, used on that operation's worker thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/http_client.h"
#include "app/service_config.h"
#include "cloud/cloud_error.h"

namespace varnel::cloud {

inline constexpr std::string_view API_PREFIX = "/addons/vip/api.userfile";
inline constexpr std::string_view BACKUP_TYPE = "game_ac_bak";

struct LatestBackup {
    std::int64_t id = 0;
    std::string filename;
    std::int64_t filesize = 0;
    std::int64_t createtime = 0;  // seconds since 1970, UTC
};

struct UploadAuthorisation {
    std::string host;  // the upload address
    std::string key;   // the object path in the storage
    std::string policy;
    std::string OSSAccessKeyId;
    std::string signature;
    std::int64_t expire = 0;
};

struct DownloadRecord {
    std::string url;
    std::string filename;
    std::int64_t filesize = 0;
    std::string sha256;
    std::string md5;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

class CloudBackupClient {
  public:
    // `token`: the signed-in user's login token; a bad one fails with "服务器返回的登录令牌无效".
    // `client`: a caller's HTTP client to share, or null for one of its own.
    CloudBackupClient(const std::string& token, service::ServiceConfig config,
                      http::Client* client = nullptr);
    ~CloudBackupClient();

    std::uint64_t get_type_limit();
    std::optional<LatestBackup> latest();
    UploadAuthorisation sign();
    // Assembles the form body as upload.multipart in `temp_folder`, then streams it.
    void direct_upload(const UploadAuthorisation& auth, const std::filesystem::path& archive,
                       const std::filesystem::path& temp_folder);
    LatestBackup confirm(const UploadAuthorisation& auth, const std::filesystem::path& archive,
                         const std::string& md5, const std::string& sha256);
    DownloadRecord download_info(std::int64_t id);
    // Leaves the verified archive at `output`, or no file at all.
    void download_verified(const DownloadRecord& record, const std::filesystem::path& output);

    // One API call: the envelope's `data` (null when absent).
    nlohmann::json _api(const std::string& method, std::string_view path, const Fields& query = {},
                        const Fields& form = {});

  private:
    std::string token_;
    service::ServiceConfig config_;
    std::unique_ptr<http::Client> own_client_;
    http::Client* client_;
};

// "application/x-www-form-urlencoded" encoding of one value.
std::string form_encode(std::string_view value);

}  // namespace varnel::cloud
