#pragma once
// The cloud backup archive: a ZIP file (DEFLATE level 6) of a snapshot with a manifest of
// names, sizes and SHA-256 digests, and its validated extraction. Any one thread.

#include <filesystem>
#include <string>
#include <vector>

namespace varnel::cloud {

// Writes the archive of `snapshot` to `archive_path` (through "<archive_path>.tmp").
void create_backup_archive(const std::filesystem::path& snapshot,
                           const std::filesystem::path& archive_path, const std::string& version);

struct ExtractedFile {
    std::string wow_type;
    std::string account;
    std::filesystem::path path;
};

// Validates every member against the manifest while unpacking into `staging`; the first
// violation throws CloudBackupError. Files unpacked before a failure stay in `staging`.
std::vector<ExtractedFile> extract_validated_archive(const std::filesystem::path& archive,
                                                     const std::filesystem::path& staging);

}  // namespace varnel::cloud
