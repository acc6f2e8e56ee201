#include "platform/process.h"

#include <cstdlib>

#ifdef _WIN32
#error "Linux backend"
#endif

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/linux/last_error.h"

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

bool valid_pid(ProcessId pid) { return pid > 0 && pid <= static_cast<ProcessId>(INT_MAX); }

// The executable behind /proc/<pid>/exe, "" when it cannot be read. A replaced or deleted
// file reads as "<path> (deleted)"; the path itself is what identifies the program.
std::string read_exe(const std::string& pid_text) {
    std::string link = "/proc/" + pid_text + "/exe";
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    constexpr std::string_view kDeleted = " (deleted)";
    if (buf.ends_with(kDeleted) && ::access(buf.c_str(), F_OK) != 0)
        buf.resize(buf.size() - kDeleted.size());
    return buf;
}

// True when the process has ended but not been reaped.
bool is_zombie(ProcessId pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');  // the command name may hold spaces and parentheses
    return close != std::string::npos && close + 2 < text.size() &&
           (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

bool alive(ProcessId pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    return !is_zombie(pid);
}

WaitResult poll_for_exit(ProcessId pid, std::optional<std::chrono::milliseconds> timeout) {
    auto deadline =
        std::chrono::steady_clock::now() + timeout.value_or(std::chrono::hours(24 * 365));
    auto pause = std::chrono::milliseconds(1);
    while (alive(pid)) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return WaitResult::TimedOut;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return WaitResult::Exited;
}

void send(ProcessId pid, int signal, std::error_code& ec) {
    ec.clear();
    if (!valid_pid(pid)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    if (::kill(static_cast<pid_t>(pid), signal) != 0) ec = last_error();
}

}  // namespace

ProcessId current_process_id() { return static_cast<ProcessId>(::getpid()); }

std::string executable_file_name(std::string_view program) { return std::string(program); }

std::string_view executable_suffix() { return ""; }

std::vector<ProcessEntry> list_processes() {
    std::vector<ProcessEntry> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9') continue;
        char* end = nullptr;
        unsigned long pid = std::strtoul(name, &end, 10);
        if (*end != '\0' || pid > INT_MAX) continue;
        std::string exe = read_exe(name);
        if (exe.empty()) continue;  // kernel threads, zombies, ended or not ours to inspect
        out.push_back({static_cast<ProcessId>(pid), fs::path(exe)});
    }
    ::closedir(proc);
    return out;
}

Environment Environment::current() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        env.vars_.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return env;
}

std::optional<std::string> Environment::get(std::string_view name) const {
    for (const auto& [n, v] : vars_) {
        if (n == name) return v;
    }
    return std::nullopt;
}

void Environment::set(std::string_view name, std::string_view value) {
    for (auto& [n, v] : vars_) {
        if (n == name) {
            v = value;
            return;
        }
    }
    vars_.emplace_back(name, value);
}

void Environment::erase(std::string_view name) {
    std::erase_if(vars_, [&](const auto& var) { return var.first == name; });
}

ProcessId start_detached(const LaunchRequest& request, std::error_code& ec) {
    ec.clear();
    // Everything the children need is prepared before fork: after it only async-signal-safe
    // calls are allowed.
    std::string exe = request.executable.string();
    std::string cwd = request.working_folder.string();
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : request.environment.variables())
        env_strings.push_back(name + "=" + value);
    std::vector<char*> argv{exe.data()};
    std::vector<std::string> args = request.arguments;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) {
        ec = last_error();
        return 0;
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ec = last_error();
        ::close(null_fd);
        return 0;
    }

    pid_t middle = ::fork();
    if (middle < 0) {
        ec = last_error();
        ::close(null_fd);
        ::close(report[0]);
        ::close(report[1]);
        return 0;
    }
    if (middle == 0) {
        // The middle child starts a new session and leaves at once, so the program is
        // adopted by init and never waits to be reaped by us.
        ::setsid();
        pid_t program = ::fork();
        if (program < 0) {
            int err = errno;
            pid_t none = 0;
            (void)!::write(report[1], &none, sizeof none);
            (void)!::write(report[1], &err, sizeof err);
            ::_exit(1);
        }
        if (program > 0) {
            (void)!::write(report[1], &program, sizeof program);
            ::_exit(0);
        }
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
        // Every other inherited descriptor closes at exec; the report pipe stays open until
        // then and so tells the caller whether exec worked.
        ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
        int err = 0;
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
            err = errno;
        } else {
            ::execve(exe.c_str(), argv.data(), envp.data());
            err = errno;
        }
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }

    ::close(report[1]);
    ::close(null_fd);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    auto read_exact = [&](void* out, std::size_t size) {
        auto* p = static_cast<char*>(out);
        std::size_t got = 0;
        while (got < size) {
            ssize_t n = ::read(report[0], p + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    };
    pid_t program = 0;
    int err = 0;
    bool have_pid = read_exact(&program, sizeof program);
    bool failed = read_exact(&err, sizeof err);
    ::close(report[0]);
    if (!have_pid || program <= 0) {
        ec = std::error_code(failed && err ? err : ECHILD, std::system_category());
        return 0;
    }
    if (failed) {
        ec = std::error_code(err ? err : ENOEXEC, std::system_category());
        return 0;
    }
    return static_cast<ProcessId>(program);
}

WaitResult wait_for_exit(ProcessId pid, std::optional<std::chrono::milliseconds> timeout) {
    if (!valid_pid(pid)) return WaitResult::Exited;
    // A pidfd becomes readable when the process ends, reaped or not.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) {
        if (errno == ESRCH) return WaitResult::Exited;
        return poll_for_exit(pid, timeout);
    }
    auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout
                            : std::chrono::steady_clock::time_point::max();
    for (;;) {
        int wait_ms = -1;
        if (timeout) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, wait_ms);
        if (n < 0 && errno == EINTR) continue;
        ::close(fd);
        if (n < 0) return WaitResult::Failed;
        return n > 0 ? WaitResult::Exited : WaitResult::TimedOut;
    }
}

void terminate_process(ProcessId pid, std::error_code& ec) { send(pid, SIGTERM, ec); }

void kill_process(ProcessId pid, std::error_code& ec) { send(pid, SIGKILL, ec); }

void unset_environment_variable(std::string_view name) { ::unsetenv(std::string(name).c_str()); }

}  // namespace varnel::platform
