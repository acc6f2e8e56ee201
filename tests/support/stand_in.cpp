#include "support/stand_in.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/https_call.h"
#include "support/temp_dir.h"

extern char** environ;

namespace varnel::test {
namespace {

std::string random_secret() {
    std::random_device rd;
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 48; ++i) s += digits[rd() & 15];
    return s;
}

// Reads one line from `fd` within `timeout`; empty when the stream ends first.
std::string read_line(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("the stand-in service did not report its port in time");
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) return line;
        if (c == '\n') return line;
        line += c;
    }
}

}  // namespace

struct StandInService::Impl {
    TempDir dir;
    std::string secret = random_secret();
    pid_t pid = -1;
    int stdin_fd = -1;  // our end of the service's standard input: closing it stops the service
    int stdout_fd = -1;
    int port = 0;
    std::filesystem::path ca_file;

    ~Impl() {
        if (stdin_fd >= 0) ::close(stdin_fd);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            bool gone = false;
            for (int i = 0; i < 250 && !gone; ++i) {
                gone = ::waitpid(pid, &status, WNOHANG) == pid;
                if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!gone) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
        if (stdout_fd >= 0) ::close(stdout_fd);
    }
};

StandInService::StandInService(const nlohmann::json& scenario) : StandInService(scenario, {}) {}

StandInService::StandInService(const nlohmann::json& scenario,
                               const std::vector<std::string>& extra_args)
    : impl_(new Impl) {
    auto& d = *impl_;
    try {
        std::vector<std::string> args = {VARNEL_STAND_IN_EXE, "--state-dir",
                                         (d.dir / "state").string(), "--watch-stdin"};
        if (!scenario.is_null() && !(scenario.is_object() && scenario.empty())) {
            write_file(d.dir / "scenario.json", scenario.dump(2));
            args.push_back("--scenario");
            args.push_back((d.dir / "scenario.json").string());
        }
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        int in_pipe[2], out_pipe[2];
        if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot create pipes for the stand-in service");
        d.stdin_fd = in_pipe[1];
        d.stdout_fd = out_pipe[0];

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "VARNEL_STAND_IN_SECRET=", 23) != 0) env.emplace_back(*e);
        env.push_back("VARNEL_STAND_IN_SECRET=" + d.secret);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        const int rc = posix_spawn(&d.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        if (rc != 0) {
            d.pid = -1;
            throw std::runtime_error(std::string("cannot start the stand-in service: ") +
                                     std::strerror(rc));
        }
        const std::string line = read_line(d.stdout_fd, std::chrono::seconds(30));
        const auto ready = nlohmann::json::parse(line, nullptr, false);
        if (!ready.is_object() || !ready.contains("port"))
            throw std::runtime_error("the stand-in service failed to start (see its error output)");
        d.port = ready["port"].get<int>();
        d.ca_file = ready["ca_file"].get<std::string>();
    } catch (...) {
        delete impl_;
        impl_ = nullptr;
        throw;
    }
}

StandInService::~StandInService() { delete impl_; }

std::string StandInService::base_url() const {
    return "https://127.0.0.1:" + std::to_string(impl_->port);
}
std::filesystem::path StandInService::ca_file() const { return impl_->ca_file; }
int StandInService::port() const { return impl_->port; }

service::ServiceConfig StandInService::config() const {
    return service::ServiceConfig{base_url(), ca_file(), "upload.localhost", "download.localhost"};
}

nlohmann::json StandInService::control(const std::string& action, const nlohmann::json& body) {
    HttpsCall call;
    call.method = "POST";
    call.url = base_url() + "/__control/" + action;
    call.ca_file = impl_->ca_file;
    call.headers = {{"X-Control-Secret", impl_->secret}, {"Content-Type", "application/json"}};
    call.body = body.is_null() ? "{}" : body.dump();
    const HttpsReply reply = https_call(call);
    if (reply.curl_code != 0)
        throw std::runtime_error("stand-in control call failed: " + reply.error);
    auto answer = nlohmann::json::parse(reply.body, nullptr, false);
    if (reply.status != 200 || answer.is_discarded())
        throw std::runtime_error("stand-in control " + action + " refused (" +
                                 std::to_string(reply.status) + "): " + reply.body);
    return answer;
}

void StandInService::set_scenario(const nlohmann::json& scenario) { control("scenario", scenario); }
void StandInService::inject_fault(const nlohmann::json& fault) { control("fault", fault); }
std::string StandInService::issue_token() {
    return control("issue_token")["token"].get<std::string>();
}

void StandInService::expire_token(const std::string& token, long long expires_in) {
    control("expire_token", {{"token", token}, {"expires_in", expires_in}});
}

void StandInService::scan(const std::string& state) { control("scan", {{"state", state}}); }
nlohmann::json StandInService::requests() { return control("requests")["requests"]; }
void StandInService::clear_requests() { control("clear_requests"); }

}  // namespace varnel::test
