#include "updater/runtime_install.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <random>

#include "platform/files.h"
#include "platform/text.h"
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

void install_runtime_bundle(UpdaterLog& log, const fs::path& source, const fs::path& target,
                            const std::string& executable_name,
                            const std::vector<std::string>& obsolete_names,
                            const InstallOptions& options) {
    const std::string id = new_transaction_id();
    const fs::path staging = target / fmt::format(".{}.new-{}", executable_name, id);
    const fs::path backup = target / fmt::format(".{}.old-{}", executable_name, id);

    const std::vector<std::string> replace = {executable_name, "_internal"};
    std::vector<std::string> move_out = replace;
    for (const auto& name : obsolete_names) {
        if (std::find(move_out.begin(), move_out.end(), name) == move_out.end()) {
            move_out.push_back(name);
        }
    }

    std::vector<std::string> moved_out;  // names now in the backup folder
    std::vector<std::string> placed;     // new names now in the target
    bool keep_backup = false;

    auto clean_up = [&] {
        for (const fs::path& folder : {staging, backup}) {
            if (folder == backup && keep_backup) continue;
            try {
                retry(log, fmt::format("清理更新事务目录 {}", platform::path_text(folder)), options,
                      [&] { _remove_path(folder); });
            } catch (const std::system_error&) {
                log.exception(
                    "WARNING",
                    fmt::format("更新事务目录暂时无法清理: {}", platform::path_text(folder)),
                    std::current_exception());
            }
        }
    };

    try {
        log.info("暂存完整运行时: {}", platform::path_text(staging));
        if (!fs::create_directory(staging)) {
            throw fs::filesystem_error("staging folder exists", staging,
                                       std::make_error_code(std::errc::file_exists));
        }
        copy_file_keeping_times(source / executable_name, staging / executable_name);
        copy_tree_keeping_times(source / "_internal", staging / "_internal");
        fs::create_directory(backup);

        for (const auto& name : move_out) {
            if (!exists_no_follow(target / name)) continue;
            _move_path(log, target / name, backup / name, options);
            moved_out.push_back(name);
        }
        for (const auto& name : replace) {
            _move_path(log, staging / name, target / name, options);
            placed.push_back(name);
        }
        log.info("整套运行时切换完成");
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        log.exception("ERROR", "运行时切换失败，开始回滚", failure);
        std::optional<std::string> rollback_error;
        auto note = [&](const std::exception& e) {
            if (!rollback_error) rollback_error = e.what();
        };
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            fs::path path = target / *it;
            try {
                retry(log, fmt::format("删除未完成的新运行时 {}", platform::path_text(path)),
                      options, [&] { _remove_path(path); });
            } catch (const std::exception& e) {
                note(e);
            }
        }
        for (auto it = moved_out.rbegin(); it != moved_out.rend(); ++it) {
            if (exists_no_follow(target / *it)) continue;
            try {
                _move_path(log, backup / *it, target / *it, options);
            } catch (const std::exception& e) {
                note(e);
            }
        }
        if (rollback_error) {
            keep_backup = true;
            clean_up();
            throw UpdateError(
                fmt::format("更新失败且回滚不完整，请保留安装目录和日志（{}）", *rollback_error));
        }
        clean_up();
        std::rethrow_exception(failure);
    }
    clean_up();
}

}  // namespace varnel::updater
