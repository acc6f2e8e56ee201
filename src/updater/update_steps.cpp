#include "updater/update_steps.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/process_matching.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "selfupdate/handover_routines.h"
#include "updater/package_checks.h"
#include "updater/update_error.h"
#include "updater/updater_os.h"

namespace varnel::updater {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

std::string join_pids(const std::vector<platform::ProcessId>& pids) {
    std::string out;
    for (auto pid : pids) out += out.empty() ? std::to_string(pid) : "," + std::to_string(pid);
    return out;
}

using platform::ProcessId;

// Waits until every listed process has ended or `timeout` passed; returns those still running.
std::vector<ProcessId> wait_for_all(const std::vector<ProcessId>& pids, milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<ProcessId> running;
    for (auto pid : pids) {
        auto left = std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(
                                                  deadline - std::chrono::steady_clock::now()));
        if (platform::wait_for_exit(pid, left) != platform::WaitResult::Exited) {
            running.push_back(pid);
        }
    }
    return running;
}

std::vector<ProcessId> pids_of(const std::vector<platform::ProcessEntry>& entries) {
    std::vector<ProcessId> pids;
    for (const auto& e : entries) pids.push_back(e.pid);
    return pids;
}

// Removes the unpacked package after success. The work folder is the parent of the source as
// the tray program passed it; it goes only when it is the extraction folder the tray program
// made and has nothing to do with the installation, so a stray --source never takes a folder
// of the user's with it.
void remove_package_folders(const fs::path& source, const fs::path& work, const fs::path& target) {
    std::error_code ec;
    fs::remove_all(source, ec);
    if (work.empty()) return;
    fs::path resolved = fs::weakly_canonical(fs::absolute(work, ec), ec);
    if (ec || path_within(target, resolved) || path_within(resolved, target)) return;
    const std::string name = resolved.filename().string();
    if (name != std::string(selfupdate::kAppName) + "_extracted") return;
    fs::remove_all(resolved, ec);
    // The download area around it is left empty once the package file was deleted.
    fs::path area = resolved.parent_path();
    if (area.filename().string().starts_with(std::string(selfupdate::kAppName) + "_update_")) {
        fs::remove(area, ec);  // only when empty
    }
}

}  // namespace

void wait_for_process(std::int64_t pid, milliseconds timeout) {
    if (pid <= 0 || pid > std::numeric_limits<platform::ProcessId>::max()) return;
    switch (platform::wait_for_exit(static_cast<platform::ProcessId>(pid), timeout)) {
        case platform::WaitResult::Exited:
        case platform::WaitResult::AccessDenied:
            return;  // ended, or cannot be opened
        case platform::WaitResult::TimedOut:
            throw UpdateError(fmt::format("等待主程序退出超时（PID: {}）", pid));
        case platform::WaitResult::Failed:
            throw UpdateError(fmt::format("等待主程序退出失败（错误码: {}）", "WAIT_FAILED"));
    }
}

void close_other_application_instances(UpdaterLog& log, const fs::path& executable,
                                       milliseconds timeout) {
    const std::vector<ProcessId> self = {platform::current_process_id()};
    auto found = pids_of(find_matching_processes(executable, self));
    if (found.empty()) return;
    log.warning("检测到其他 VarnelUpdater 实例，更新前将其关闭: PID={}", join_pids(found));

    std::vector<ProcessId> listed;
    for (auto pid : found) {
        std::error_code ec;
        platform::terminate_process(pid, ec);
        if (ec != std::errc::no_such_process) listed.push_back(pid);  // a refusal stays listed
    }
    auto still = wait_for_all(listed, timeout / 2);
    for (auto pid : still) {
        log.warning("普通关闭未生效，强制结束残留实例: PID={}", pid);
        std::error_code ec;
        platform::kill_process(pid, ec);
        if (ec && ec != std::errc::no_such_process) {
            log.warning("无权强制结束残留实例: PID={}", pid);
        }
    }
    if (!still.empty()) wait_for_all(still, timeout / 2);

    auto survivors = pids_of(find_matching_processes(executable, self));
    if (!survivors.empty()) {
        throw UpdateError(fmt::format(
            "无法关闭仍在运行的 VarnelUpdater 实例（PID: {}），请在任务管理器中结束后重试",
            join_pids(survivors)));
    }
}

void restart_application(const fs::path& executable) {
    platform::LaunchRequest request;
    request.executable = executable;
    request.working_folder = executable.parent_path();
    request.environment = selfupdate::independent_frozen_environment();
    std::error_code ec;
    platform::start_detached(request, ec);
    if (ec) throw std::system_error(ec, platform::path_text(executable));
}

void schedule_self_delete() {
    std::error_code ec;
    const fs::path self = own_executable();
    if (platform::delete_at_reboot(self, ec) || ec) return;
    // Without deletion at restart (Linux) a running program may unlink its own file: a launch
    // copy and its folder go now, or every update would leave one behind. Only a copy in the
    // update area's launch folders, never an updater run from an installation.
    if (self.parent_path().parent_path().filename() != "updater-runtime") return;
    fs::remove(self, ec);
    fs::remove(self.parent_path(), ec);  // only when nothing else is in it
}

void show_error(UpdaterLog* log, std::string_view message, const UpdaterSettings& settings) {
    if (log) log->error(message);
    if (settings.show_error) {
        settings.show_error(message);
    } else {
        show_error_dialog(message);
    }
}

int run_update(const UpdaterArguments& args, const UpdaterSettings& settings) {
    std::unique_ptr<UpdaterLog> log;
    try {
        log = std::make_unique<UpdaterLog>(args.log);
    } catch (const std::exception& e) {
        // Without a log nothing has been touched yet; say why and give up.
        show_error(nullptr,
                   fmt::format("更新安装失败：{}\n\n详细信息：{}", e.what(),
                               platform::path_text(args.log)),
                   settings);
        schedule_self_delete();
        return 1;
    }

    int code = 1;
    try {
        const fs::path self = own_executable();
        log->info("独立更新器运行环境: executable={}, runtime={}", platform::path_text(self),
                  platform::path_text(self.parent_path()));
        const fs::path work = args.source.parent_path();
        const fs::path current = fs::weakly_canonical(fs::absolute(args.restart));
        const fs::path source = fs::canonical(args.source);

        const std::string executable_name =
            select_package_executable(source, current.filename().string());
        validate_paths(source, args.target, executable_name);
        const fs::path target = fs::canonical(args.target);
        if (current.parent_path() != target) throw UpdateError("重启程序必须位于安装目录中");
        const fs::path restart = target / executable_name;

        log->info("等待主程序退出，PID={}", args.pid);
        wait_for_process(args.pid, settings.parent_exit_timeout);
        close_other_application_instances(*log, current, settings.other_instance_exit_timeout);
        if (restart != current) {
            close_other_application_instances(*log, restart, settings.other_instance_exit_timeout);
        }

        std::vector<std::string> obsolete;
        if (current.filename().string() != executable_name) {
            obsolete.push_back(current.filename().string());
        }
        // A switch of an earlier run that was cut off is completed in its direction first.
        recover_runtime_switches(*log, target, settings.install);
        install_runtime_bundle(*log, source, target, executable_name, obsolete, settings.install);
        log->info("更新安装完成");

        restart_application(restart);
        remove_package_folders(source, work, target);
        code = 0;
    } catch (const std::exception& e) {
        log->exception("ERROR", "更新失败", std::current_exception());
        show_error(log.get(),
                   fmt::format("更新安装失败：{}\n\n详细信息：{}", e.what(),
                               platform::path_text(args.log)),
                   settings);
        code = 1;
    }
    schedule_self_delete();
    log->info("更新器进程退出，退出码={}", code);
    return code;
}

}  // namespace varnel::updater
