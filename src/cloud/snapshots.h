#pragma once
// Consistent local snapshots of the saved-variables files, taken before anything leaves the
// machine or is overwritten, and their pruning. No threads of its own; any one thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::cloud {

struct SnapshotSource {
    std::string wow_type;
    std::string account;
    std::filesystem::path path;
};

// The file's bytes, read while its size and modification time stay the same (up to
// `attempts` reads 0.2 s apart). Fails with "配置文件过大：{name}" at once for files above
// 64 MiB, else with "无法稳定读取配置文件：{path}".
std::string _read_stable_file(const std::filesystem::path& path, int attempts = 4);

// The first free snapshot folder name from now to 119 seconds ahead.
std::filesystem::path _unique_snapshot_path(const std::filesystem::path& root);

// Copies the allowed sources into a new snapshot folder of `root`, which appears whole by one
// rename. Nothing copied: nothing returned when `allow_empty`, else
// "没有找到可备份的VarnelX或Corvane配置文件".
std::optional<std::filesystem::path> create_local_snapshot(
    const std::vector<SnapshotSource>& sources, const std::filesystem::path& root,
    bool allow_empty = false);

// Deletes the oldest snapshot folders beyond `keep`, never one of `spared` (which still count).
void prune_local_snapshots(const std::filesystem::path& root, int keep,
                           const std::vector<std::filesystem::path>& spared = {});

}  // namespace varnel::cloud
