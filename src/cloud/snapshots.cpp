#include "cloud/snapshots.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <thread>

#include "app/log.h"
#include "cloud/cloud_error.h"
#include "cloud/file_io.h"
#include "cloud/validators.h"
#include "platform/files.h"
#include "platform/text.h"
#include "sync/local_backups.h"

namespace varnel::cloud {
namespace fs = std::filesystem;
using platform::path_text;

namespace {

struct FileStatus {
    std::uintmax_t size;
    fs::file_time_type modified;
};

FileStatus status_of(const fs::path& path) {
    return {fs::file_size(path), platform::modified_time(path)};
}

std::string too_large(const fs::path& path) {
    return fmt::format("配置文件过大：{}", path_text(path.filename()));
}

// A cause that ends the stable read at once.
struct Final : CloudBackupError {
    using CloudBackupError::CloudBackupError;
};

std::string read_at_most(const fs::path& path, std::uintmax_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw fs::filesystem_error("cannot open", path, std::make_error_code(std::errc::io_error));
    std::string data;
    std::string chunk(kChunkBytes, '\0');
    while (data.size() < limit) {
        const auto want = static_cast<std::streamsize>(
            std::min<std::uintmax_t>(chunk.size(), limit - data.size()));
        in.read(chunk.data(), want);
        const auto n = static_cast<std::size_t>(in.gcount());
        data.append(chunk.data(), n);
        if (n < static_cast<std::size_t>(want)) break;
    }
    if (in.bad())
        throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
    return data;
}

std::string random_name(std::string_view prefix) {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return fmt::format("{}{:016x}", prefix, engine());
}

}  // namespace

std::string _read_stable_file(const fs::path& path, int attempts) {
    std::string cause;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        try {
            const FileStatus before = status_of(path);
            if (before.size > MAX_CONFIG_BYTES) throw Final(too_large(path));
            std::string data = read_at_most(path, MAX_CONFIG_BYTES + 1);
            const FileStatus after = status_of(path);
            if (data.size() > MAX_CONFIG_BYTES) throw Final(too_large(path));
            if (before.size == after.size && before.modified == after.modified &&
                data.size() == after.size)
                return data;
            cause = "配置文件仍在写入";
        } catch (const Final& e) {
            throw CloudBackupError(e.what());
        } catch (const fs::filesystem_error& e) {
            cause = e.what();
        }
        if (attempt < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    log::warning("无法稳定读取配置文件：{}（{}）", path_text(path), cause);
    throw CloudBackupError(fmt::format("无法稳定读取配置文件：{}", path_text(path)));
}

fs::path _unique_snapshot_path(const fs::path& root) {
    const std::time_t now = std::time(nullptr);
    for (int offset = 0; offset < 120; ++offset) {
        const fs::path candidate = root / sync::snapshot_name(fmt::localtime(now + offset));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
    throw CloudBackupError("无法创建不重复的本地备份目录");
}

std::optional<fs::path> create_local_snapshot(const std::vector<SnapshotSource>& sources,
                                              const fs::path& root, bool allow_empty) {
    fs::create_directories(root);
    fs::path staging;
    for (int i = 0; i < 100 && staging.empty(); ++i) {
        fs::path candidate = root / random_name(".cloud_snapshot_");
        if (fs::create_directory(candidate)) staging = candidate;
    }
    if (staging.empty()) throw CloudBackupError("无法创建不重复的本地备份目录");
    try {
        int copied = 0;
        for (const auto& source : sources) {
            if (!is_allowed_wow_type(source.wow_type) || !_safe_account_name(source.account))
                continue;
            std::error_code ec;
            if (!fs::is_regular_file(source.path, ec) ||
                !is_config_file_name(path_text(source.path.filename())))
                continue;
            const std::string bytes = _read_stable_file(source.path);
            const fs::path folder =
                staging / source.wow_type / platform::path_from_utf8(source.account);
            fs::create_directories(folder);
            const fs::path target = folder / source.path.filename();
            platform::File out = create_new_file(target);
            write_or_throw(out, bytes, target);
            sync_and_close(out, target);
            ++copied;
        }
        if (copied == 0) {
            if (!allow_empty) throw CloudBackupError("没有找到可备份的VarnelX或Corvane配置文件");
            remove_tree_quietly(staging);
            return std::nullopt;
        }
        const fs::path snapshot = _unique_snapshot_path(root);
        fs::rename(staging, snapshot);
        return snapshot;
    } catch (...) {
        remove_tree_quietly(staging);
        throw;
    }
}

void prune_local_snapshots(const fs::path& root, int keep, const std::vector<fs::path>& spared) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = path_text(entry.path().filename());
        if (sync::has_snapshot_form(name) && entry.is_directory()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<fs::path> spare;
    for (const auto& p : spared) spare.push_back(fs::absolute(p).lexically_normal());
    std::size_t to_delete = names.size() > static_cast<std::size_t>(std::max(keep, 0))
                                ? names.size() - static_cast<std::size_t>(std::max(keep, 0))
                                : 0;
    for (const auto& name : names) {
        if (to_delete == 0) break;
        const fs::path folder = root / name;
        if (std::find(spare.begin(), spare.end(), fs::absolute(folder).lexically_normal()) !=
            spare.end())
            continue;
        std::error_code ec;
        platform::remove_tree(folder, ec);
        if (ec) throw fs::filesystem_error("cannot delete snapshot", folder, ec);
        --to_delete;
    }
}

}  // namespace varnel::cloud
