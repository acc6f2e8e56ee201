#include "updater/runtime_install.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <random>

#include "platform/files.h"
#include "platform/text.h"
#include "selfupdate/runtime_switch.h"
#include "updater/update_error.h"

namespace varnel::updater {

namespace fs = std::filesystem;

namespace {

bool exists_no_follow(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

void retry(UpdaterLog& log, const std::string& description, const InstallOptions& options,
           const std::function<void()>& operation) {
    retry_file_operation(
        log, description,
        [&] {
            if (options.before_file_operation) options.before_file_operation(description);
            operation();
        },
        options.retry);
}

void copy_file_keeping_times(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::none);
    std::error_code ec;
    platform::set_modified_time(to, platform::modified_time(from), ec);
    if (ec) throw fs::filesystem_error("modification time", to, ec);
}

// Copies a tree; links are copied as links, files keep their modification times.
void copy_tree_keeping_times(const fs::path& from, const fs::path& to) {
    fs::create_directory(to, from);
    for (const auto& entry : fs::directory_iterator(from)) {
        fs::path destination = to / entry.path().filename();
        auto status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            fs::copy_symlink(entry.path(), destination);
        } else if (fs::is_directory(status)) {
            copy_tree_keeping_times(entry.path(), destination);
        } else {
            copy_file_keeping_times(entry.path(), destination);
        }
    }
}

void write_new_file(const fs::path& path, std::string_view data) {
    std::error_code ec;
    auto file = platform::File::open(path, platform::File::Mode::CreateNew, ec);
    if (!ec) file.write_all(data, ec);
    if (!ec) file.sync(ec);
    if (!ec) file.close(ec);
    if (ec) throw fs::filesystem_error("write", path, ec);
}

void sync_or_throw(const fs::path& path, bool tree) {
    std::error_code ec;
    if (tree)
        platform::sync_tree(path, ec);
    else
        platform::sync_folder(path, ec);
    if (ec) throw fs::filesystem_error("sync", path, ec);
}

}  // namespace

std::string new_transaction_id() {
    std::random_device rd;
    std::uniform_int_distribution<int> byte(0, 255);
    unsigned char bytes[16];
    for (auto& b : bytes) b = static_cast<unsigned char>(byte(rd));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string id;
    for (unsigned char b : bytes) id += fmt::format("{:02x}", b);
    return id;
}

void _move_path(UpdaterLog& log, const fs::path& source, const fs::path& destination,
                const InstallOptions& options) {
    log.info("切换运行时: {} -> {}", platform::path_text(source), platform::path_text(destination));
    retry(log,
          fmt::format("{} -> {}", platform::path_text(source), platform::path_text(destination)),
          options, [&] {
              // The system's own error code: MinGW's std::filesystem::rename turns a sharing
              // violation into a plain I/O error, which would never be retried.
              std::error_code ec;
              platform::replace_file(source, destination, ec);
              if (ec) throw fs::filesystem_error("rename", source, destination, ec);
          });
}

void _remove_path(const fs::path& path) {
    auto status = fs::symlink_status(path);
    if (!fs::exists(status)) return;
    if (fs::is_directory(status)) {
        fs::remove_all(path);
    } else {
        fs::remove(path);
    }
}

namespace {

// The recovery's steps under the retry rule, logged as the switch's own.
selfupdate::SwitchSteps retried_steps(UpdaterLog& log, const InstallOptions& options) {
    selfupdate::SwitchSteps steps;
    steps.move = [&log, &options](const fs::path& from, const fs::path& to) {
        _move_path(log, from, to, options);
    };
    steps.remove = [&log, &options](const fs::path& path) {
        retry(log, fmt::format("清理更新事务目录 {}", platform::path_text(path)), options,
              [&] { _remove_path(path); });
    };
    return steps;
}

}  // namespace

void recover_runtime_switches(UpdaterLog& log, const fs::path& target,
                              const InstallOptions& options) {
    const auto steps = retried_steps(log, options);
    for (const auto& change : selfupdate::find_runtime_switches(target)) {
        const bool committed = selfupdate::switch_committed(change);
        log.warning("检测到未完成的运行时切换 {}，正在{}", change.id,
                    committed ? "完成切换" : "回滚");
        selfupdate::recover_switch(change, steps);
    }
}

void install_runtime_bundle(UpdaterLog& log, const fs::path& source, const fs::path& target,
                            const std::string& executable_name,
                            const std::vector<std::string>& obsolete_names,
                            const InstallOptions& options) {
    const selfupdate::RuntimeSwitch change{target, executable_name, new_transaction_id()};
    const fs::path staging = change.staging();
    const fs::path backup = change.backup();
    const std::string runtime(selfupdate::kRuntimeFolderName);

    std::vector<std::string> obsolete;
    for (const auto& name : obsolete_names) {
        if (name != executable_name && name != runtime &&
            std::find(obsolete.begin(), obsolete.end(), name) == obsolete.end()) {
            obsolete.push_back(name);
        }
    }

    bool committed = false;
    try {
        log.info("暂存完整运行时: {}", platform::path_text(staging));
        if (!fs::create_directory(staging)) {
            throw fs::filesystem_error("staging folder exists", staging,
                                       std::make_error_code(std::errc::file_exists));
        }
        copy_file_keeping_times(source / executable_name, staging / executable_name);
        copy_tree_keeping_times(source / runtime, staging / runtime);
        fs::create_directory(backup);
        if (!obsolete.empty()) {
            std::string list;
            for (const auto& name : obsolete) list += name + "\n";
            write_new_file(backup / std::string(selfupdate::kObsoleteNamesFile), list);
        }
        // Everything staged is on disk before the first rename, so that a power cut after the
        // switch cannot leave the new program with empty or short files.
        sync_or_throw(staging, true);
        sync_or_throw(backup, false);
        sync_or_throw(target, false);

        // The old runtime out and the new one in; the old executable stays in place until the
        // new one is renamed over it, so the folder always holds a program to start.
        if (exists_no_follow(target / runtime)) {
            _move_path(log, target / runtime, backup / runtime, options);
        }
        if (!obsolete.empty() && exists_no_follow(target / executable_name)) {
            // A stale copy under the new name beside the program's former name.
            _move_path(log, target / executable_name, backup / executable_name, options);
        }
        _move_path(log, staging / runtime, target / runtime, options);
        _move_path(log, staging / executable_name, target / executable_name, options);
        committed = true;
        for (const auto& name : obsolete) {
            if (exists_no_follow(target / name))
                _move_path(log, target / name, backup / name, options);
        }
        log.info("整套运行时切换完成");
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        log.exception("ERROR", "运行时切换失败，开始回滚", failure);
        try {
            const auto steps = retried_steps(log, options);
            // Only a former name can still be in the way after the commit: the new executable
            // was renamed to a free name and goes back to the staging folder first.
            if (committed) steps.move(target / executable_name, staging / executable_name);
            selfupdate::roll_back_switch(change, steps);
        } catch (const std::exception& e) {
            // The entries stay as they are; the next start of the program or of the updater
            // finishes the rollback.
            throw UpdateError(
                fmt::format("更新失败且回滚不完整，请保留安装目录和日志（{}）", e.what()));
        }
        std::rethrow_exception(failure);
    }
    // Committed: what is left is clean-up, which never fails the installation. The renames
    // reach the disk before the backup goes; where they cannot, the entries stay for the next
    // start's recovery.
    try {
        sync_or_throw(target, false);
        selfupdate::finish_switch(change, retried_steps(log, options));
    } catch (const std::system_error&) {
        log.exception("WARNING",
                      fmt::format("更新事务目录暂时无法清理: {}", platform::path_text(backup)),
                      std::current_exception());
    }
}

}  // namespace varnel::updater
