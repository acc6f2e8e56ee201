#include "cloud/archive.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/zip_members.h"
#include "cloud/cloud_error.h"
#include "cloud/digest.h"
#include "cloud/file_io.h"
#include "cloud/validators.h"
#include "platform/text.h"

namespace varnel::cloud {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using platform::path_text;

namespace {

constexpr std::string_view kManifestName = "manifest.json";
constexpr std::string_view kFormat = "VarnelUpdaterCloudBackup";

// An error of the ZIP reader or writer itself (not a ZIP file, damaged data).
std::runtime_error zip_failure(std::string_view what, zip_error_t* error) {
    return std::runtime_error(fmt::format("{}: {}", what, zip_error_strerror(error)));
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

std::string member_name(std::string_view flavour, std::string_view account, std::string_view file) {
    return fmt::format("data/{}/{}/{}", flavour, account, file);
}

std::vector<std::string> sorted_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(path_text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

struct DataFile {
    fs::path source;
    std::string member;
};

void add_member(zip_t* zip, const std::string& name, zip_source_t* source) {
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw zip_failure("cannot add a ZIP member", zip_get_error(zip));
    }
    if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) != 0)
        throw zip_failure("cannot set the compression", zip_get_error(zip));
}

void write_archive(const fs::path& temp, const std::string& manifest,
                   const std::vector<DataFile>& files) {
    int code = 0;
    ZipHandle zip(zip_open(path_text(temp).c_str(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        auto failure = zip_failure("cannot create the archive", &error);
        zip_error_fini(&error);
        throw failure;
    }
    zip_source_t* manifest_source =
        zip_source_buffer(zip.get(), manifest.data(), manifest.size(), 0);
    if (!manifest_source) throw zip_failure("cannot add the manifest", zip_get_error(zip.get()));
    add_member(zip.get(), std::string(kManifestName), manifest_source);
    for (const auto& file : files) {
        // Read from the file while the archive is written, not held in memory.
        zip_source_t* source = zip_source_file(zip.get(), path_text(file.source).c_str(), 0, -1);
        if (!source) throw zip_failure("cannot read a snapshot file", zip_get_error(zip.get()));
        add_member(zip.get(), file.member, source);
    }
    zip_t* raw = zip.release();
    if (zip_close(raw) != 0) {
        auto failure = zip_failure("cannot write the archive", zip_get_error(raw));
        zip_discard(raw);
        throw failure;
    }
}

}  // namespace

void create_backup_archive(const fs::path& snapshot, const fs::path& archive_path,
                           const std::string& version) {
    Json entries = Json::array();
    std::vector<DataFile> files;
    for (const auto& flavour : sorted_names(snapshot)) {
        if (!is_allowed_wow_type(flavour) || !fs::is_directory(snapshot / flavour)) continue;
        for (const auto& account : sorted_names(snapshot / flavour)) {
            if (!_safe_account_name(account)) continue;
            for (std::string_view name : CONFIG_FILE_NAMES) {
                const fs::path file =
                    snapshot / flavour / platform::path_from_utf8(account) / std::string(name);
                std::error_code ec;
                if (!fs::is_regular_file(file, ec)) continue;
                const auto size = fs::file_size(file);
                if (size > MAX_CONFIG_BYTES) throw CloudBackupError("本地配置文件超过允许大小");
                const std::string member = member_name(flavour, account, name);
                Json entry = Json::object();
                entry["path"] = member;
                entry["wow_type"] = flavour;
                entry["account"] = account;
                entry["size"] = size;
                entry["sha256"] = file_hashes(file).second;
                entries.push_back(std::move(entry));
                files.push_back({file, member});
            }
        }
    }
    if (files.empty()) throw CloudBackupError("本地快照中没有可上传的配置文件");

    Json manifest = Json::object();
    manifest["format"] = kFormat;
    manifest["format_version"] = 1;
    manifest["created_at"] = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    manifest["updater_version"] = version;
    manifest["files"] = std::move(entries);

    fs::path temp = archive_path;
    temp += ".tmp";
    if (platform::exists_no_follow(temp))
        throw fs::filesystem_error("temporary archive exists", temp,
                                   std::make_error_code(std::errc::file_exists));
    try {
        write_archive(temp, manifest.dump(), files);
        if (fs::file_size(temp) > MAX_ARCHIVE_BYTES)
            throw CloudBackupError("压缩后的云备份超过100MB限制");
        fs::rename(temp, archive_path);
    } catch (...) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
}

namespace {

[[noreturn]] void fail(const char* message) { throw CloudBackupError(message); }

}  // namespace

std::vector<ExtractedFile> extract_validated_archive(const fs::path& archive,
                                                     const fs::path& staging) {
    if (fs::file_size(archive) > MAX_ARCHIVE_BYTES) fail("云端备份文件超过允许大小");
    std::optional<zip::Archive> reader;
    try {
        reader.emplace(archive);
    } catch (const zip::Error& e) {
        throw std::runtime_error(fmt::format("cannot open the archive: {}", e.what()));
    }
    const std::uint64_t count = reader->count();
    if (count > MAX_ARCHIVE_FILES) fail("云端备份包含过多或重复文件");
    std::map<std::string, zip::Member> members;
    std::uint64_t declared_total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        zip::Member m;
        try {
            m = reader->member(i);
        } catch (const zip::Error& e) {
            throw std::runtime_error(fmt::format("cannot read a member entry: {}", e.what()));
        }
        // Saturating: hostile declared sizes must not wrap the sum back under the cap.
        declared_total =
            m.size > MAX_EXTRACTED_BYTES - std::min(declared_total, MAX_EXTRACTED_BYTES)
                ? MAX_EXTRACTED_BYTES + 1
                : declared_total + m.size;
        if (!members.emplace(m.name, m).second) fail("云端备份包含过多或重复文件");
    }
    const auto manifest_member = members.find(std::string(kManifestName));
    if (manifest_member == members.end()) fail("云端备份缺少版本清单");
    if (declared_total > MAX_EXTRACTED_BYTES) fail("云端备份解压后超过允许大小");
    if (manifest_member->second.size > MAX_API_RESPONSE_BYTES) fail("云端备份清单过大");

    // Member data that cannot be read is an archive failure, not one of the backup's rules.
    const auto stream = [&](const zip::Member& member, std::uint64_t cap,
                            const std::function<void(std::string_view)>& sink) {
        try {
            return reader->stream(member, cap, sink);
        } catch (const zip::Error& e) {
            throw std::runtime_error(fmt::format("cannot read a member: {}", e.what()));
        }
    };
    std::string manifest_text;
    if (stream(manifest_member->second, MAX_API_RESPONSE_BYTES, [&](std::string_view chunk) {
            manifest_text.append(chunk);
        }).over_cap)
        fail("云端备份清单过大");
    if (!is_valid_utf8(manifest_text)) fail("云端备份清单无效");
    const nlohmann::json manifest = nlohmann::json::parse(manifest_text, nullptr, false);
    if (manifest.is_discarded()) fail("云端备份清单无效");
    if (!manifest.is_object() || manifest.value("format", nlohmann::json()) != kFormat ||
        !manifest.contains("format_version") || !manifest["format_version"].is_number_integer() ||
        manifest["format_version"] != 1 || !manifest.contains("files") ||
        !manifest["files"].is_array())
        fail("不支持的云端备份格式");

    std::set<std::string> expected{std::string(kManifestName)};
    std::vector<ExtractedFile> records;
    for (const auto& item : manifest["files"]) {
        if (!item.is_object()) fail("云端备份清单无效");
        const std::int64_t size =
            _positive_int(item.value("size", nlohmann::json()), "配置文件大小", true);
        auto text_of = [&](const char* key) -> std::optional<std::string> {
            const auto it = item.find(key);
            if (it == item.end() || !it->is_string()) return std::nullopt;
            return it->get<std::string>();
        };
        const auto flavour = text_of("wow_type");
        const auto account = text_of("account");
        const auto path = text_of("path");
        const auto sha256 = text_of("sha256");
        std::string file_name;
        if (flavour && account && path)
            for (std::string_view name : CONFIG_FILE_NAMES)
                if (*path == member_name(*flavour, *account, name)) {
                    file_name = name;
                    break;
                }
        if (!flavour || !is_allowed_wow_type(*flavour) || !account ||
            !_safe_account_name(*account) || file_name.empty() || !sha256 ||
            !is_lower_hex(*sha256, 64) || static_cast<std::uint64_t>(size) > MAX_CONFIG_BYTES ||
            expected.contains(*path))
            fail("云端备份包含不安全的文件路径或清单项");
        expected.insert(*path);

        const auto member = members.find(*path);
        if (member == members.end()) fail("云端备份缺少清单中的配置文件");
        const zip::Member& entry = member->second;
        if (entry.folder || entry.size != static_cast<std::uint64_t>(size) || entry.encrypted)
            fail("云端备份中的配置文件属性无效");

        const fs::path folder = staging / *flavour / platform::path_from_utf8(*account);
        fs::create_directories(folder);
        const fs::path target = folder / file_name;
        platform::File out = create_new_file(target);
        Digest digest(Digest::Kind::Sha256);
        const zip::Streamed done =
            stream(entry, static_cast<std::uint64_t>(size), [&](std::string_view chunk) {
                digest.update(chunk);
                write_or_throw(out, chunk, target);
            });
        if (done.over_cap) fail("云端备份中的配置文件大小异常");
        sync_and_close(out, target);
        if (done.bytes != static_cast<std::uint64_t>(size) || digest.hex() != *sha256)
            fail("云端备份内部文件校验失败");
        records.push_back({*flavour, *account, target});
    }
    for (const auto& [name, member] : members)
        if (!expected.contains(name)) fail("云端备份包含清单之外的文件");
    return records;
}

}  // namespace varnel::cloud
