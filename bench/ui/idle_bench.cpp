// The tray program idle, hidden in the tray with 30 accounts watched (three game flavours of
// ten accounts, sync on, a stored sign-in), against the minimal wxWidgets tray program
// (minimal_tray.cpp) hidden the same way, both on one private X server with a tray host and
// measured over the same 60 s (--seconds N) after a settling time: CPU time and wake-ups of
// every thread from /proc/PID/task/*/schedstat (times scheduled in) and the voluntary context
// switches from each thread's status, thread by thread (a thread that ends within the window is
// reported as ended, its last part is not counted).
// --program FOLDER measures the program built into FOLDER (another build's program/) instead.
// Printed: the figures per minute and RATIO lines, ours against the reference.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "account/token_manager.h"
#include "sample_install/sample_install.h"
#include "support/child_process.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/x_session.h"
#include "ui/warm_display.h"

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::test::ChildProcess;
using varnel::test::XSession;

struct ThreadUsage {
    std::string name;
    double cpu_s = 0;
    double wakeups = 0;    // schedstat: times scheduled in
    double voluntary = 0;  // voluntary context switches: the thread slept and was woken
};

struct Usage {
    double cpu_s = 0;
    double wakeups = 0;
    double voluntary = 0;
    int threads = 0;
    int ended = 0;  // threads gone since the first look
    std::string ended_names;
    std::map<long, ThreadUsage> by_thread;  // by thread id
};

Usage usage(long pid) {
    Usage u;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        std::ifstream sched(task.path() / "schedstat");
        double run_ns = 0, wait_ns = 0, slices = 0;
        if (!(sched >> run_ns >> wait_ns >> slices)) continue;
        ThreadUsage t;
        t.cpu_s = run_ns / 1e9;
        t.wakeups = slices;
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, t.name);
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("voluntary_ctxt_switches:"))
                t.voluntary = std::stod(line.substr(24));
        u.cpu_s += t.cpu_s;
        u.wakeups += t.wakeups;
        u.voluntary += t.voluntary;
        ++u.threads;
        u.by_thread[std::stol(task.path().filename().string())] = t;
    }
    return u;
}

// What every thread did between two looks; a thread born in between counts whole, one that
// ended in between is only counted as ended (its last part is lost with it).
Usage minus(const Usage& a, const Usage& b) {
    Usage d;
    d.threads = a.threads;
    for (const auto& [tid, t] : a.by_thread) {
        ThreadUsage delta = t;
        if (auto before = b.by_thread.find(tid); before != b.by_thread.end()) {
            delta.cpu_s -= before->second.cpu_s;
            delta.wakeups -= before->second.wakeups;
            delta.voluntary -= before->second.voluntary;
        }
        d.cpu_s += delta.cpu_s;
        d.wakeups += delta.wakeups;
        d.voluntary += delta.voluntary;
        d.by_thread[tid] = delta;
    }
    for (const auto& [tid, t] : b.by_thread)
        if (!a.by_thread.contains(tid)) {
            ++d.ended;
            d.ended_names += " " + t.name;
        }
    return d;
}

// Folders the process watches: the watches of its inotify instances.
int inotify_watches(long pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    int watches = 0;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(proc + "/fd", ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(fd.path(), link_ec).string() != "anon_inode:inotify") continue;
        std::ifstream info(proc + "/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);)
            if (line.starts_with("inotify wd:")) ++watches;
    }
    return watches;
}

int seconds_from(int argc, char** argv, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds") return std::max(1, std::stoi(argv[i + 1]));
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = seconds_from(argc, argv, 60);
    varnel::test::TempDir dir;
    varnel::test::StandInService service;
    XSession x(true);

    // The game: three flavours of ten accounts each, every account synced.
    varnel::sample::SampleOptions options;
    options.flavours = {"retail", "classic", "titan"};
    auto characters = varnel::sample::default_accounts().front().characters;
    for (int i = 0; i < 10; ++i)
        options.accounts.push_back({"ACCOUNT#" + std::to_string(i), characters});
    auto game = varnel::sample::create_sample_install(dir.path() / "game", options);
    nlohmann::json config = {{"first", false}};
    for (const auto& flavour : options.flavours) {
        config["path"][flavour] = game.flavour_dir(flavour).string();
        for (const auto& account : options.accounts)
            config["sync_account"][flavour][account.name] = true;
    }

    fs::path built = varnel::test::binary_dir() / "program";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--program") built = argv[i + 1];
    const fs::path app = dir.path() / "app";
    fs::create_directories(app);
    fs::copy(built / "VarnelUpdater", app / "VarnelUpdater");
    fs::copy(built / "_internal", app / "_internal", fs::copy_options::recursive);
    std::ofstream(app / "config.json") << config.dump(2);

    const fs::path user = dir.path() / "user";
    varnel::account::TokenManager store(user / "roaming" / "VarnelVIP");
    if (!store.save_token(service.issue_token())) {
        std::fprintf(stderr, "cannot store the sign-in\n");
        return 1;
    }
    auto env = x.env();
    env["VARNELUPDATER_SERVICE_URL"] = service.base_url();
    env["VARNELUPDATER_CA_FILE"] = service.ca_file().string();
    env["APPDATA"] = (user / "roaming").string();
    env["LOCALAPPDATA"] = (user / "local").string();

    const fs::path minimal = varnel::test::binary_dir() / "bench" / "ui" / "minimal_tray";
    varnel::bench::warm_display(x, minimal);
    ChildProcess ours(app / "VarnelUpdater", {"--minimized"}, env, dir.path() / "ours.txt");
    ChildProcess reference(minimal, {"--minimized"}, x.env(), dir.path() / "reference.txt");
    if (!varnel::test::wait_until(
            [&] { return x.tray_icon(ours.pid()) && x.tray_icon(reference.pid()); }, 30s)) {
        std::fprintf(stderr, "no tray icon within 30 s\n");
        return 1;
    }
    // The sign-in, the first sync of every account and the first backup.
    std::this_thread::sleep_for(15s);
    if (!x.visible_windows(ours.pid()).empty() || !x.visible_windows(reference.pid()).empty()) {
        std::fprintf(stderr, "a window is shown; the idle run needs both hidden in the tray\n");
        return 1;
    }

    const Usage ours_before = usage(ours.pid()), ref_before = usage(reference.pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Usage a = minus(usage(ours.pid()), ours_before);
    const Usage b = minus(usage(reference.pid()), ref_before);
    if (!ours.running() || !reference.running()) {
        std::fprintf(stderr, "a program ended while idle\n");
        return 1;
    }

    std::ifstream log_in(app / "logs" / "app.log");
    std::string log((std::istreambuf_iterator<char>(log_in)), {});
    std::printf(
        "ours: hidden in the tray, %zu accounts synced (config), %d threads, "
        "%d folders watched\n",
        options.flavours.size() * options.accounts.size(), a.threads, inotify_watches(ours.pid()));
    // What the program's log says of sync: that it started and watched the accounts.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("同步") != std::string::npos) std::printf("  log: %s\n", line.c_str());
    const double per_minute = 60.0 / seconds;
    auto row = [&](const char* name, double ours_value, double ref_value, const char* fmt_unit) {
        std::printf("%-34s ours %10.4f  minimal tray %10.4f  %s per minute\n", name,
                    ours_value * per_minute, ref_value * per_minute, fmt_unit);
        if (ref_value == 0 && ours_value == 0)
            std::printf("RATIO %s / minimal tray program = 1.000 (neither has any)\n", name);
        else if (ref_value > 0)
            std::printf("RATIO %s / minimal tray program = %.3f\n", name, ours_value / ref_value);
        else
            std::printf("RATIO %s / minimal tray program = inf (the reference: none)\n", name);
    };
    // Where ours wakes: every thread and how often it was scheduled in while idle.
    for (const auto& [tid, t] : a.by_thread)
        std::printf("  ours thread %6ld %-16s %8.1f wake-ups %8.4f s CPU per minute\n", tid,
                    t.name.c_str(), t.wakeups * per_minute, t.cpu_s * per_minute);
    if (a.ended)
        std::printf("  ours: %d threads ended while measured:%s\n", a.ended, a.ended_names.c_str());
    if (b.ended) std::printf("  minimal tray: %d threads ended while measured\n", b.ended);
    row("idle CPU time", a.cpu_s, b.cpu_s, "s");
    row("idle wake-ups (scheduled in)", a.wakeups, b.wakeups, "");
    row("idle voluntary switches", a.voluntary, b.voluntary, "");
    std::printf("(both measured over the same %d s, after 15 s of settling)\n", seconds);
    return 0;
}
