#ifdef _WIN32
#error "Linux backend compiled on Windows"
#endif
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "updater/processes.h"

namespace varnel::updater::proc {

namespace fs = std::filesystem;

std::int64_t current_pid() { return ::getpid(); }

std::vector<std::int64_t> find_matching_processes(const std::vector<fs::path>& executables,
                                                  const std::vector<std::int64_t>& excluded) {
    std::set<std::string> keys;
    for (const auto& exe : executables) {
        std::error_code ec;
        auto real = fs::weakly_canonical(fs::absolute(exe, ec), ec);
        keys.insert((ec ? exe : real).string());
    }
    std::vector<std::int64_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::int64_t pid = std::stoll(name);
        if (std::find(excluded.begin(), excluded.end(), pid) != excluded.end()) continue;
        std::error_code read_ec;
        auto exe = fs::read_symlink(entry.path() / "exe", read_ec);
        if (read_ec) continue;
        if (keys.contains(exe.string())) found.push_back(pid);
    }
    std::sort(found.begin(), found.end());
    return found;
}

WaitResult wait_for_exit(std::int64_t pid, std::chrono::milliseconds timeout) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return WaitResult::NotOpened;
    pollfd p{fd, POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        int rc = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (rc > 0) {
            ::close(fd);
            return WaitResult::Ended;
        }
        if (rc == 0) {
            ::close(fd);
            return WaitResult::TimedOut;
        }
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        throw std::system_error(err, std::generic_category(), "poll");
    }
}

namespace {
SignalResult send(std::int64_t pid, int signal) {
    if (::kill(static_cast<pid_t>(pid), signal) == 0) return SignalResult::Sent;
    return errno == ESRCH ? SignalResult::NoSuchProcess : SignalResult::AccessDenied;
}
}  // namespace

SignalResult terminate_process(std::int64_t pid) { return send(pid, SIGTERM); }
SignalResult kill_process(std::int64_t pid) { return send(pid, SIGKILL); }

std::int64_t start_detached(const fs::path& executable, const std::vector<std::string>& arguments,
                            const StartOptions& options) {
    std::vector<std::string> args = {executable.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = options.environment;
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.working_folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.working_folder.c_str());
    }
    // Standard streams go nowhere: a detached program must not hold its starter's pipes.
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // no inherited handles
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_console_free_group) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, executable.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), executable.string());
    return pid;
}

}  // namespace varnel::updater::proc
