#pragma once
// Replacing the program's executable and its `_internal` runtime folder as one transaction:
// staged in ".{exe}.new-{id}", the old entries moved to ".{exe}.old-{id}", both inside the
// installation folder so every rename stays on one volume (the order and what a cut-off
// switch leaves: selfupdate/runtime_switch.h); any failure rolls back. Single-threaded.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/file_retry.h"
#include "updater/updater_log.h"

namespace varnel::updater {

struct InstallOptions {
    RetryPolicy retry;
    // Fault injection for tests: runs inside every retried file operation of the switch, its
    // rollback and its clean-up, with that operation's description, before the operation.
    std::function<void(std::string_view description)> before_file_operation;
};

// A random transaction id: 32 lower-case hexadecimal digits (a version 4 UUID).
std::string new_transaction_id();

// Logs "切换运行时: {source} -> {destination}", then renames under the retry rule.
void _move_path(UpdaterLog& log, const std::filesystem::path& source,
                const std::filesystem::path& destination, const InstallOptions& options = {});

// Removes whatever is at `path` without following a link: a folder with its tree, a file or
// a link itself; nothing when nothing is there.
void _remove_path(const std::filesystem::path& path);

// Rolls back or finishes every switch of an earlier run that was cut off in `target`, each
// step under the retry rule. Throws on a step that fails.
void recover_runtime_switches(UpdaterLog& log, const std::filesystem::path& target,
                              const InstallOptions& options = {});

// Installs `source/{executable_name}` and `source/_internal` into `target`, moving the old
// ones and `obsolete_names` (a former executable name) out of the way. On failure the old
// entries are put back; when that cannot finish, both entries stay for the next recovery and
// UpdateError
// "更新失败且回滚不完整，请保留安装目录和日志（...）" is thrown. Nothing else in `target` is
// touched.
void install_runtime_bundle(UpdaterLog& log, const std::filesystem::path& source,
                            const std::filesystem::path& target, const std::string& executable_name,
                            const std::vector<std::string>& obsolete_names,
                            const InstallOptions& options = {});

}  // namespace varnel::updater
