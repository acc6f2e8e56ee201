#pragma once
// The cloud feature's error kinds and limits. Any thread.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnel::cloud {

// A failure whose text is the message shown to the player.
class CloudBackupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The login is invalid or the account has no right to cloud backups.
class CloudBackupAuthError : public CloudBackupError {
  public:
    using CloudBackupError::CloudBackupError;
};

// The build switch of the whole feature. The shipped build leaves it off: no cloud panel, no
// operation, no call. Tests turn the feature on per controller instead.
#ifdef VARNEL_CLOUD_BACKUP_ENABLED
inline constexpr bool CLOUD_BACKUP_ENABLED = true;
#else
inline constexpr bool CLOUD_BACKUP_ENABLED = false;
#endif

inline constexpr std::uint64_t MAX_API_RESPONSE_BYTES = 1'048'576;
inline constexpr std::uint64_t MAX_ARCHIVE_BYTES = 104'857'600;
inline constexpr std::uint64_t MAX_EXTRACTED_BYTES = 268'435'456;
inline constexpr std::uint64_t MAX_ARCHIVE_FILES = 512;
inline constexpr std::uint64_t MAX_CONFIG_BYTES = 67'108'864;
inline constexpr std::size_t kChunkBytes = 1'048'576;

inline constexpr std::string_view ALLOWED_WOW_TYPES[] = {
    "era", "titan", "retail", "classic", "forever", "en_classic", "anniversary"};
inline constexpr std::string_view CONFIG_FILE_NAMES[] = {"VarnelX.lua", "Corvane.lua"};

bool is_allowed_wow_type(std::string_view flavour);
bool is_config_file_name(std::string_view name);

}  // namespace varnel::cloud
