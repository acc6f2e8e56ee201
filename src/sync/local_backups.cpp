#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "app/file_routines.h"
#include "app/log.h"
#include "platform/file_copy.h"
#include "platform/files.h"
#include "sync/constants.h"
#include "sync/game_running.h"
#include "sync/local_backups.h"
#include "sync/sync_backup_frame.h"

namespace varnel::sync {

namespace fs = std::filesystem;

namespace {

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

// Snapshot folders of the backup folder (valid names only), oldest first.
std::vector<std::string> snapshot_folders(const fs::path& backup_dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(backup_dir)) {
        std::string name = utf8(entry.path().filename());
        std::error_code ec;
        if (is_snapshot_name(name) && entry.is_directory(ec)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The failures of a run, one a line; the first few only, the log holds them all.
std::string backup_failure_text(const std::vector<std::string>& failures) {
    constexpr std::size_t kShown = 5;
    std::string text;
    for (std::size_t i = 0; i < failures.size() && i < kShown; ++i) {
        if (i) text += '\n';
        text += failures[i];
    }
    if (failures.size() > kShown)
        text += fmt::format("\n另有 {} 项未能备份，详见日志", failures.size() - kShown);
    return text;
}

std::string restore_question(const std::string& time) {
    std::string games;
    for (std::string_view key : addons::kFlavours) {
        if (!games.empty()) games += "、";
        games += addons::display_name(key);
    }
    return fmt::format(
        "即将还原{}的VarnelX和Corvane配置文件！（包括{}的所有子账号）\n"
        "还原前需要退出魔兽世界！确定还原配置文件吗？",
        time, games);
}

}  // namespace

bool has_snapshot_form(std::string_view name) {
    return name.size() == 15 && name[8] == '_' && all_digits(name.substr(0, 8)) &&
           all_digits(name.substr(9));
}

bool is_snapshot_name(std::string_view name) {
    if (!has_snapshot_form(name)) return false;
    int year = number(name.substr(0, 4)), month = number(name.substr(4, 2));
    int day = number(name.substr(6, 2)), hour = number(name.substr(9, 2));
    int minute = number(name.substr(11, 2)), second = number(name.substr(13, 2));
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= days && hour <= 23 && minute <= 59 && second <= 59;
}

std::string snapshot_name(const std::tm& local) {
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
    return text;
}

std::string _format_time(std::string_view name) {
    if (!has_snapshot_form(name))
        throw std::invalid_argument("不是备份目录名: " + std::string(name));
    return fmt::format("{}-{}-{} {}:{}:{}", name.substr(0, 4), name.substr(4, 2), name.substr(6, 2),
                       name.substr(9, 2), name.substr(11, 2), name.substr(13, 2));
}

std::vector<std::string> SyncBackupFrame::backup_varnel_lua(bool is_auto) {
    bool enabled = settings_.read(
        [](const settings::Record& r) { return settings::member_truth(r, "auto_backup", true); });
    // One entry that cannot be copied (a folder where a file belongs, a file that cannot be
    // read) is reported and skipped; the rest is still backed up.
    std::vector<std::string> failures;
    auto report = [&](const std::exception& e) {
        log::setup_logging().exception(fmt::format("备份失败: {}", e.what()), e);
        failures.push_back(e.what());
    };
    if (!is_auto || enabled) {
        try {
            log::info("开始备份");
            fs::create_directories(backupDir_);
            std::string name = snapshot_name(local_now());
            {
                std::lock_guard turn(files_mutex_);
                auto rows = paths_.snapshot();
                for (const auto& [wowType, record] : *rows) {
                    try {
                        for (const auto& entry : fs::directory_iterator(record.wtfPath)) {
                            for (std::string_view file : TARGET_FILES) {
                                fs::path source = entry.path() / "SavedVariables" / file;
                                std::error_code ec;
                                if (!fs::exists(source, ec)) continue;
                                try {
                                    fs::path target =
                                        backupDir_ / name / wowType / entry.path().filename();
                                    fs::create_directories(target);
                                    platform::copy_file_keep_times(source, target / file);
                                } catch (const std::exception& e) {
                                    report(e);
                                }
                            }
                        }
                    } catch (const std::exception& e) {
                        report(e);  // the flavour's folder cannot be listed
                    }
                }
            }
            std::vector<std::string> snapshots = snapshot_folders(backupDir_);
            for (std::size_t i = 0; snapshots.size() - i > static_cast<std::size_t>(maxBackup);
                 ++i) {
                log::info("删除旧备份: {}", snapshots[i]);
                std::error_code ec;
                platform::remove_tree(backupDir_ / path_of(snapshots[i]), ec);
                if (ec)
                    throw fs::filesystem_error("remove", backupDir_ / path_of(snapshots[i]), ec);
            }
            // The page is asked on the interface thread, never from the timer's thread; a
            // closed event loop only means there is no list to refresh.
            try {
                dispatcher_.post_after(std::chrono::milliseconds(100),
                                       life_.bind([this] { refresh_backup_list(); }));
            } catch (const std::exception&) {
            }
        } catch (const std::exception& e) {
            report(e);
        }
    }
    arm_backup_timer(options_.backup_period);
    return failures;
}

void SyncBackupFrame::arm_backup_timer(std::chrono::milliseconds delay) {
    auto next = std::make_shared<DelayedCall>(delay, [this, alive = alive_, runs = backup_runs_] {
        // Counted before the test, so the destructor either waits for this run or the run
        // sees that the controller is going away.
        runs->begin();
        if (*alive) backup_varnel_lua(true);
        runs->end();
    });
    std::shared_ptr<DelayedCall> previous;
    {
        std::lock_guard lock(timer_mutex_);
        if (!*alive_ || backup_timer_stopped_) return;
        previous = std::exchange(backup_timer, next);
    }
    if (previous) previous->cancel();
    next->start();
}

void SyncBackupFrame::cancel_backup_timer() {
    std::shared_ptr<DelayedCall> armed;
    {
        std::lock_guard lock(timer_mutex_);
        armed = std::exchange(backup_timer, nullptr);
    }
    if (armed) armed->cancel();
}

void SyncBackupFrame::stop_backup_timer() {
    {
        std::lock_guard lock(timer_mutex_);
        backup_timer_stopped_ = true;
    }
    cancel_backup_timer();
}

void SyncBackupFrame::allow_backup_timer() {
    std::lock_guard lock(timer_mutex_);
    backup_timer_stopped_ = false;
}

bool SyncBackupFrame::backup_timer_pending() const {
    std::lock_guard lock(timer_mutex_);
    return backup_timer && backup_timer->is_pending();
}

void SyncBackupFrame::refresh_backup_list() {
    if (view_.has_backup_frame()) view_.refresh_backups();
}

void SyncBackupFrame::manual_backup() {
    try {
        cancel_backup_timer();
        const std::vector<std::string> failures = backup_varnel_lua(false);
        if (failures.empty()) {
            dialogs_.showinfo("备份完成", "手动备份已成功完成");
        } else {
            // Success is said only when everything was copied.
            dialogs_.showerror("备份失败",
                               fmt::format("错误信息：{}", backup_failure_text(failures)));
        }
        refresh_backup_list();
    } catch (const std::exception& e) {
        log::setup_logging().exception(fmt::format("手动备份失败: {}", e.what()), e);
        dialogs_.showerror("备份失败", fmt::format("错误信息：{}", e.what()));
    }
}

void SyncBackupFrame::_restore_backup(const std::string& name) {
    bool was_on = _sync_enabled;
    // The name becomes a path under the backup folder: only a snapshot name may.
    if (!is_snapshot_name(name)) {
        log::error("还原失败: {}", "不是备份目录名: " + name);
        dialogs_.showerror("还原失败", "错误信息：不是备份目录名: " + name);
        return;
    }
    // The game writes its saved variables when it saves or quits, over whatever was restored.
    if (auto running = running_games(paths_); !running.empty()) {
        std::string games;
        for (const auto& wowType : running) {
            if (!games.empty()) games += "、";
            games += addons::display_name(wowType);
        }
        if (!dialogs_.askyesno(
                "魔兽世界正在运行",
                fmt::format("检测到{}正在运行。游戏保存或退出时会覆盖还原的配置文件！\n"
                            "仍要继续还原吗？",
                            games)))
            return;
    }
    if (!dialogs_.askyesno("确认还原配置文件", restore_question(_format_time(name)))) return;
    bool listening_again = false;
    try {
        _cancel_sync_health_check();
        listening_.StopListenAll();
        log::info("已停止所有文件监听");
        {
            std::lock_guard turn(files_mutex_);
            for (const auto& flavour : fs::directory_iterator(backupDir_ / path_of(name))) {
                std::string wowType = utf8(flavour.path().filename());
                if (!flavour.is_directory()) continue;
                auto record = paths_.find(wowType);
                if (!record) continue;
                for (const auto& account : fs::directory_iterator(flavour.path())) {
                    std::string account_name = utf8(account.path().filename());
                    for (std::string_view file : TARGET_FILES) {
                        fs::path saved = account.path() / file;
                        fs::path live =
                            record->wtfPath / account.path().filename() / "SavedVariables";
                        std::error_code ec;
                        if (!fs::is_regular_file(saved, ec) || !fs::exists(live, ec)) continue;
                        if (listening_._get_registration(wowType, account_name))
                            listening_.StopListen(wowType, account_name);
                        platform::copy_file_keep_times(saved, live / file);
                    }
                }
            }
        }
        listening_.ListenAll();
        listening_again = true;
        if (was_on) _schedule_sync_health_check();
        log::info("已重新启动文件监听");
        dialogs_.showinfo("还原完成", "成功还原VarnelX和Corvane的配置文件！");
    } catch (const std::exception& e) {
        if (!listening_again) {
            try {
                listening_.ListenAll();
                log::error("还原失败后已恢复监听: {}", e.what());
            } catch (const std::exception& again) {
                // Not "recovered": say only what failed.
                log::setup_logging().exception(
                    fmt::format("还原失败后恢复监听失败: {}", again.what()), again);
            }
        }
        if (was_on) _schedule_sync_health_check();
        log::setup_logging().exception(fmt::format("还原失败: {}", e.what()), e);
        dialogs_.showerror("还原失败",
                           fmt::format("错误信息：{}\n可能部分文件已还原，请检查日志！", e.what()));
    }
}

}  // namespace varnel::sync
