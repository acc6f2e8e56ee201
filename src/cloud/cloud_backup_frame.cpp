#include "cloud/cloud_backup_frame.h"

#include <condition_variable>
#include <ctime>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/file_routines.h"
#include "app/log.h"
#include "cloud/archive.h"
#include "cloud/file_io.h"
#include "cloud/validators.h"
#include "platform/files.h"
#include "platform/text.h"
#include "sync/constants.h"

namespace varnel::cloud {
namespace fs = std::filesystem;
using platform::path_text;

struct CloudBackupFrame::Workers {
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
};

namespace {

constexpr const char* kFailedStatus = "云端操作失败，请稍后重试";

std::string local_time_text(std::int64_t seconds) {
    return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(static_cast<std::time_t>(seconds)));
}

std::string type_name(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudBackupAuthError&) {
        return "CloudBackupAuthError";
    } catch (const CloudBackupError&) {
        return "CloudBackupError";
    } catch (const http::HttpError&) {
        return "HttpError";
    } catch (const fs::filesystem_error&) {
        return "filesystem_error";
    } catch (const std::exception&) {
        return "exception";
    } catch (...) {
        return "unknown";
    }
}

std::string what_of(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "未知错误";
    }
}

// At most MAX_CONFIG_BYTES + 1 bytes of a file.
std::string read_bounded(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw fs::filesystem_error("cannot open", path, std::make_error_code(std::errc::io_error));
    std::string data(MAX_CONFIG_BYTES + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (in.bad())
        throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

struct PlanEntry {
    std::string wow_type;
    std::string account;
    fs::path source;       // the unpacked file
    fs::path destination;  // the live file
};

}  // namespace

CloudBackupFrame::CloudBackupFrame(CloudBackupView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                                   CloudSyncHooks sync, const addons::PathTable& paths,
                                   CloudOptions options)
    : view_(view),
      dialogs_(dialogs),
      dispatcher_(dispatcher),
      sync_(std::move(sync)),
      paths_(paths),
      options_(std::move(options)),
      _active(options_.enabled),
      workers_(std::make_shared<Workers>()) {
    update_frame();
    _update_buttons();
    if (_active) {
        dispatcher_.post_after(std::chrono::milliseconds(200),
                               life_.bind([this] { refresh_latest(); }));
    }
}

CloudBackupFrame::~CloudBackupFrame() {
    life_.reset();
    std::unique_lock lock(workers_->mutex);
    workers_->done.wait(lock, [&] { return workers_->running == 0; });
}

bool CloudBackupFrame::busy() const {
    std::lock_guard lock(_operation_lock);
    return _busy;
}

bool CloudBackupFrame::active() const {
    std::lock_guard lock(_operation_lock);
    return _active;
}

std::optional<LatestBackup> CloudBackupFrame::latest() const {
    std::lock_guard lock(_operation_lock);
    return _latest;
}

void CloudBackupFrame::update_frame() { view_.set_panel_visible(options_.enabled); }

void CloudBackupFrame::activate() {
    if (!options_.enabled) {
        deactivate();
        update_frame();
        return;
    }
    bool fetch;
    {
        std::lock_guard lock(_operation_lock);
        _active = true;
        fetch = !_latest_loaded && !_busy;
    }
    update_frame();
    _update_buttons();
    if (fetch) refresh_latest();
}

void CloudBackupFrame::deactivate() {
    {
        std::lock_guard lock(_operation_lock);
        _active = false;
        _busy = false;
        _latest_loaded = false;
        _latest.reset();
        ++_generation;
    }
    _update_buttons();
}

std::string CloudBackupFrame::_format_size(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB"};
    double size = static_cast<double>(bytes);
    int unit = 0;
    while (size >= 1024 && unit < 3) {
        size /= 1024;
        ++unit;
    }
    if (unit == 0) return fmt::format("{}B", bytes);
    return fmt::format("{:.1f}{}", size, kUnits[unit]);
}

std::string CloudBackupFrame::_latest_text() const {
    std::lock_guard lock(_operation_lock);
    if (!_latest_loaded) return "正在查询云端备份...";
    if (!_latest) return "最近备份：暂无云端备份";
    return fmt::format("最近备份：{}（{}）", local_time_text(_latest->createtime),
                       _format_size(static_cast<std::uint64_t>(_latest->filesize)));
}

void CloudBackupFrame::_update_buttons() {
    bool usable, known;
    {
        std::lock_guard lock(_operation_lock);
        usable = _active && !_busy;
        known = _latest.has_value();
    }
    view_.set_buttons(usable, usable && known);
}

void CloudBackupFrame::store_latest(std::optional<LatestBackup> record) {
    {
        std::lock_guard lock(_operation_lock);
        _latest = std::move(record);
        _latest_loaded = true;
    }
    view_.set_status(_latest_text());
    _update_buttons();
}

void CloudBackupFrame::post_status(std::uint64_t generation, std::string text) {
    dispatcher_.post(life_.bind([this, generation, text = std::move(text)] {
        {
            std::lock_guard lock(_operation_lock);
            if (generation != _generation || !_active) return;
        }
        view_.set_status(text);
    }));
}

CloudBackupClient CloudBackupFrame::make_client() const {
    const auto token = options_.token ? options_.token() : std::nullopt;
    return CloudBackupClient(token.value_or(""), options_.service);
}

bool CloudBackupFrame::_start_operation(Worker worker, OnSuccess on_success, std::string status,
                                        bool show_error) {
    std::uint64_t number;
    {
        std::lock_guard lock(_operation_lock);
        if (!options_.enabled || _busy || !_active) return false;
        _busy = true;
        number = ++_generation;
    }
    view_.set_status(status);
    _update_buttons();
    {
        std::lock_guard lock(workers_->mutex);
        ++workers_->running;
    }
    auto workers = workers_;
    try {
        std::thread([this, workers, number, worker = std::move(worker),
                     on_success = std::move(on_success), show_error] {
            std::any result;
            std::exception_ptr error;
            try {
                result = worker(number);
            } catch (...) {
                error = std::current_exception();
            }
            try {
                dispatcher_.post(life_.bind([this, number, result = std::move(result), error,
                                             on_success, show_error]() mutable {
                    _finish_operation(number, std::move(result), error, on_success, show_error);
                }));
            } catch (const std::exception& e) {
                log::warning("云端操作结果无法交给界面线程：{}", e.what());
            }
            std::lock_guard lock(workers->mutex);
            --workers->running;
            workers->done.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        // No thread: the operation never began.
        {
            std::lock_guard lock(workers_->mutex);
            --workers_->running;
        }
        {
            std::lock_guard lock(_operation_lock);
            _busy = false;
        }
        log::setup_logging().exception("无法启动云端操作线程", e);
        view_.set_status(kFailedStatus);
        _update_buttons();
        return false;
    }
    return true;
}

void CloudBackupFrame::_finish_operation(std::uint64_t number, std::any result,
                                         std::exception_ptr error, const OnSuccess& on_success,
                                         bool show_error) {
    {
        std::lock_guard lock(_operation_lock);
        if (number != _generation || !_active) return;
        _busy = false;
    }
    if (error) {
        log::setup_logging().exception(
            fmt::format("云端配置操作失败（{}）：{}", type_name(error), what_of(error)), error);
        view_.set_status(kFailedStatus);
        _update_buttons();
        if (show_error) dialogs_.showerror("云端配置操作失败", what_of(error));
        return;
    }
    _update_buttons();
    on_success(std::move(result));
}

std::vector<SnapshotSource> CloudBackupFrame::_snapshot_sources() const {
    std::vector<SnapshotSource> sources;
    const auto rows = paths_.snapshot();
    for (const auto& [flavour, record] : *rows) {
        std::error_code ec;
        if (record.wtfPath.empty() || !fs::is_directory(record.wtfPath, ec)) continue;
        std::vector<fs::path> entries;
        try {
            for (const auto& entry : fs::directory_iterator(record.wtfPath))
                entries.push_back(entry.path());
        } catch (const fs::filesystem_error&) {
            continue;
        }
        for (const auto& entry : entries)
            for (std::string_view file : sync::TARGET_FILES) {
                const fs::path path = entry / "SavedVariables" / std::string(file);
                if (fs::is_regular_file(path, ec))
                    sources.push_back({flavour, path_text(entry.filename()), path});
            }
    }
    return sources;
}

fs::path CloudBackupFrame::make_work_folder(std::string_view prefix) const {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    for (int i = 0; i < 100; ++i) {
        const fs::path folder =
            options_.program_folder / fmt::format("{}{:016x}", prefix, engine());
        if (fs::create_directory(folder)) return folder;
    }
    throw CloudBackupError("无法创建临时目录");
}

void CloudBackupFrame::refresh_latest() {
    _start_operation(
        [this](std::uint64_t) -> std::any { return make_client().latest(); },
        [this](std::any result) {
            store_latest(std::any_cast<std::optional<LatestBackup>>(std::move(result)));
        },
        "正在查询云端备份...", false);
}

void CloudBackupFrame::backup_to_cloud() {
    _start_operation(
        [this](std::uint64_t) -> std::any { return make_client().latest(); },
        [this](std::any result) {
            store_latest(std::any_cast<std::optional<LatestBackup>>(std::move(result)));
            if (latest() && !dialogs_.askyesno(
                                "确认覆盖云端备份",
                                "云端仅保留最近一次备份。\n\n本次备份会覆盖原云端备份，是否继续？"))
                return;
            _start_operation([this](std::uint64_t generation) { return upload_worker(generation); },
                             [this](std::any result) {
                                 store_latest(std::any_cast<LatestBackup>(std::move(result)));
                                 if (sync_.refresh_backup_list) sync_.refresh_backup_list();
                                 dialogs_.notice("VarnelX和Corvane配置已成功备份到云端",
                                                 NoticeColor::green);
                             },
                             "正在准备云端备份...");
        },
        "正在确认现有云端备份...");
}

std::any CloudBackupFrame::upload_worker(std::uint64_t generation) {
    CloudBackupClient client = make_client();
    post_status(generation, "正在创建本地安全快照...");
    const fs::path snapshot = *create_local_snapshot(_snapshot_sources(), options_.backupDir);
    prune_local_snapshots(options_.backupDir, options_.maxBackup, {snapshot});

    const fs::path work = make_work_folder(".cloud_upload_");
    try {
        post_status(generation, "正在压缩配置...");
        const fs::path archive = work / fmt::format("VarnelCloudBackup_{:%Y%m%d_%H%M%S}.zip",
                                                    fmt::localtime(std::time(nullptr)));
        create_backup_archive(snapshot, archive, options_.version);
        if (fs::file_size(archive) > client.get_type_limit())
            throw CloudBackupError("云端备份超过服务器允许的文件大小");
        const auto [md5, sha256] = file_hashes(archive);
        post_status(generation, "正在获取上传许可...");
        const UploadAuthorisation auth = client.sign();
        post_status(generation, "正在上传配置...");
        client.direct_upload(auth, archive, work);
        post_status(generation, "正在确认云端备份...");
        LatestBackup record = client.confirm(auth, archive, md5, sha256);
        remove_tree_quietly(work);
        return record;
    } catch (...) {
        remove_tree_quietly(work);
        throw;
    }
}

void CloudBackupFrame::restore_from_cloud() {
    _start_operation(
        [this](std::uint64_t) -> std::any { return make_client().latest(); },
        [this](std::any result) {
            store_latest(std::any_cast<std::optional<LatestBackup>>(std::move(result)));
            const auto record = latest();
            if (!record) {
                dialogs_.showinfo("没有云端备份", "当前账号没有可恢复的云端备份。");
                return;
            }
            const std::string question = fmt::format(
                "还原前请退出魔兽世界！\n\n云端备份时间：{}\n备份大小：{}\n\n"
                "程序会先创建当前配置的本地安全备份，然后覆盖对应账号的VarnelX和Corvane配置。是否继"
                "续？",
                local_time_text(record->createtime),
                _format_size(static_cast<std::uint64_t>(record->filesize)));
            if (!dialogs_.askyesno("确认从云端恢复", question)) return;
            _start_operation(
                [this, record = *record](std::uint64_t generation) {
                    return restore_worker(generation, record);
                },
                [this](std::any result) {
                    const auto restored = std::any_cast<RestoreResult>(result);
                    view_.set_status(_latest_text());
                    _update_buttons();
                    if (sync_.refresh_backup_list) sync_.refresh_backup_list();
                    std::string message = "已成功恢复VarnelX和Corvane配置。";
                    if (restored.sync_restart_failed)
                        message += "\n\n账号同步监听未能自动恢复，请返回主界面手动开启同步。";
                    dialogs_.showinfo("云端恢复完成", message);
                },
                "正在准备云端恢复...");
        },
        "正在读取云端备份信息...");
}

std::any CloudBackupFrame::restore_worker(std::uint64_t generation, LatestBackup latest_record) {
    CloudBackupClient client = make_client();
    const fs::path work = make_work_folder(".cloud_restore_");
    try {
        post_status(generation, "正在获取下载许可...");
        const DownloadRecord record = client.download_info(latest_record.id);
        post_status(generation, "正在下载并校验配置...");
        client.download_verified(record, work / "backup.zip");
        fs::create_directory(work / "validated");
        const auto files = extract_validated_archive(work / "backup.zip", work / "validated");

        std::vector<PlanEntry> plan;
        const auto rows = paths_.snapshot();
        for (const auto& file : files) {
            const auto row = std::find_if(rows->begin(), rows->end(),
                                          [&](const auto& r) { return r.first == file.wow_type; });
            if (row == rows->end() || row->second.wtfPath.empty()) continue;
            const fs::path folder =
                row->second.wtfPath / platform::path_from_utf8(file.account) / "SavedVariables";
            std::error_code ec;
            if (!fs::is_directory(folder, ec)) continue;
            plan.push_back({file.wow_type, file.account, file.path, folder / file.path.filename()});
        }
        if (plan.empty()) throw CloudBackupError("云端备份中没有与当前魔兽路径匹配的账号");

        // Local backups and restores wait while the files change here.
        std::unique_lock<std::mutex> turn;
        if (sync_.files_turn) turn = sync_.files_turn();
        post_status(generation, "正在创建还原前安全备份...");
        const auto safety = create_local_snapshot(_snapshot_sources(), options_.backupDir, true);
        if (safety) prune_local_snapshots(options_.backupDir, options_.maxBackup, {*safety});

        const bool was_syncing = sync_.sync_enabled && sync_.sync_enabled();
        if (sync_.set_sync_enabled) sync_.set_sync_enabled(false);
        RestoreResult result;
        std::exception_ptr failure;
        std::vector<const PlanEntry*> written;
        try {
            if (sync_.stop_listen_all) sync_.stop_listen_all();
            post_status(generation, "正在恢复配置...");
            for (const auto& entry : plan) {
                const std::string bytes = read_bounded(entry.source);
                if (bytes.size() > MAX_CONFIG_BYTES)
                    throw CloudBackupError("待恢复的配置文件超过允许大小");
                _atomic_write_bytes(entry.destination, bytes);
                written.push_back(&entry);
            }
            result.written = static_cast<int>(written.size());
        } catch (...) {
            failure = std::current_exception();
            for (auto it = written.rbegin(); it != written.rend(); ++it) {
                const PlanEntry& entry = **it;
                try {
                    const fs::path saved = safety ? *safety / entry.wow_type /
                                                        platform::path_from_utf8(entry.account) /
                                                        entry.destination.filename()
                                                  : fs::path();
                    std::error_code ec;
                    if (!saved.empty() && fs::is_regular_file(saved, ec)) {
                        _atomic_write_bytes(entry.destination, read_bounded(saved));
                    } else if (platform::exists_no_follow(entry.destination)) {
                        platform::remove_file(entry.destination, ec);
                        if (ec) throw fs::filesystem_error("cannot remove", entry.destination, ec);
                    }
                } catch (const std::exception& e) {
                    log::setup_logging().exception(fmt::format("云端还原回滚失败：{}", e.what()),
                                                   e);
                }
            }
        }
        if (was_syncing && sync_.sync_requested && sync_.sync_requested()) {
            try {
                if (sync_.listen_all) sync_.listen_all();
                if (sync_.set_sync_enabled) sync_.set_sync_enabled(true);
                if (sync_.arm_repair) dispatcher_.post(sync_.arm_repair);
            } catch (const std::exception& e) {
                if (sync_.set_sync_enabled) sync_.set_sync_enabled(false);
                log::setup_logging().exception(
                    fmt::format("云端恢复后未能重启账号同步：{}", e.what()), e);
                result.sync_restart_failed = true;
            }
        }
        if (failure) std::rethrow_exception(failure);
        remove_tree_quietly(work);
        return result;
    } catch (...) {
        remove_tree_quietly(work);
        throw;
    }
}

}  // namespace varnel::cloud
