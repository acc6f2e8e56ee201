// The tray program's start against a minimal wxWidgets tray program that this benchmark builds
// (minimal_tray.cpp), on a private X server with a tray host: time from the start to the tray
// icon, to the mapped window, and the resident memory 3 s after the window is mapped. Ours
// starts with a stored sign-in (the signed-in page, no login view), then without one (the
// login view and its web engine); the reference is the same program each time. A second
// reference, the same minimal program with one line of Chinese text in the program's font
// (--cjk-label), is printed beside it: every label of ours is Chinese, and the first CJK face
// a program opens costs it start time and memory that the bare reference never pays. The
// contenders take turns in an order that changes every round, each start after the last one's
// clean-up; medians of 7 rounds (--rounds N, best a multiple of the number of contenders).
// --program FOLDER measures the program built into FOLDER (another build's program/) instead;
// --against FOLDER adds another build of ours to the same rounds and prints ours against it;
// --signed-in-only leaves out the start that shows the login view;
// --hold SECONDS starts ours once more after the rounds, with the stored sign-in, and keeps it
// running that long, its pid printed, for a look from outside (/proc/PID/smaps, a debugger).
// Printed: RATIO lines, ours against the reference (goals: start within 1.2, memory within 1.5),
// and against the reference with one CJK label.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "account/token_manager.h"
#include "side_by_side.h"
#include "support/child_process.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/x_session.h"
#include "ui/warm_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using varnel::test::ChildProcess;
using varnel::test::XSession;

struct Start {
    double tray_ms = 0;
    double window_ms = 0;
    double rss_mib = 0;
};

// Resident memory of `pid` (VmRSS), in MiB.
double rss_mib(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Starts `program`, polls the X server for its tray icon and its mapped window, then waits
// 3 s for the rest of its start (the sign-in, the first page) and reads its memory.
Start measure(XSession& x, const fs::path& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const fs::path& output,
              std::chrono::seconds hold = 0s) {
    Start s;
    auto full = x.env();
    for (const auto& [k, v] : env) full[k] = v;
    const auto t0 = Clock::now();
    ChildProcess p(program, args, full, output);
    bool tray = false, window = false;
    auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
    while ((!tray || !window) && Clock::now() - t0 < 30s) {
        if (!tray && x.tray_icon(p.pid())) {
            tray = true;
            s.tray_ms = ms();
        }
        if (!window && !x.visible_windows(p.pid()).empty()) {
            window = true;
            s.window_ms = ms();
        }
        std::this_thread::sleep_for(1ms);
    }
    if (!tray || !window) {
        std::fprintf(stderr, "%s: no %s within 30 s\n", program.c_str(),
                     tray ? "window" : "tray icon");
        std::exit(1);
    }
    std::this_thread::sleep_for(3s);
    s.rss_mib = rss_mib(p.pid());
    if (hold > 0s) {
        std::printf("held: pid %ld for %lld s\n", static_cast<long>(p.pid()),
                    static_cast<long long>(hold.count()));
        std::fflush(stdout);
        std::this_thread::sleep_for(hold);
    }
    p.terminate();
    // The next start begins once the tray host and the X server have let go of this one.
    varnel::test::wait_until([&] { return !x.tray_icon(p.pid()); }, 5s);
    std::this_thread::sleep_for(300ms);
    return s;
}

// The installed program: the executable and its _internal/ (icon, login module) in `folder`.
fs::path install(const fs::path& folder, const fs::path& built) {
    fs::create_directories(folder);
    fs::copy(built / "VarnelUpdater", folder / "VarnelUpdater");
    fs::copy(built / "_internal", folder / "_internal", fs::copy_options::recursive);
    return folder / "VarnelUpdater";
}

double median_of(const std::vector<Start>& v, double Start::*field) {
    std::vector<double> values;
    for (const auto& s : v) values.push_back(s.*field);
    return varnel::bench::median(values);
}

struct Row {
    const char* name;
    double Start::*field;
    const char* unit;
};
constexpr Row kRows[] = {{"start to tray icon", &Start::tray_ms, "ms"},
                         {"start to window mapped", &Start::window_ms, "ms"},
                         {"resident memory", &Start::rss_mib, "MiB"}};

void report(const char* what, const std::vector<Start>& ours, const std::vector<Start>& ref,
            const std::vector<Start>& ref_cjk) {
    for (const Row& row : kRows) {
        const double a = median_of(ours, row.field), b = median_of(ref, row.field),
                     c = median_of(ref_cjk, row.field);
        std::printf(
            "%-24s %-34s ours %8.1f %-3s  minimal tray %8.1f %-3s  with one CJK label %8.1f %s\n",
            row.name, what, a, row.unit, b, row.unit, c, row.unit);
        std::printf("RATIO %s (%s) / minimal tray program = %.3f\n", row.name, what, a / b);
        std::printf("RATIO %s (%s) / minimal tray program with one CJK label = %.3f\n", row.name,
                    what, a / c);
    }
}

// The other build of ours (--against) in the same rounds: its figures, and ours against it.
void report_against(const char* what, const std::vector<Start>& ours,
                    const std::vector<Start>& other, const std::vector<Start>& ref) {
    for (const Row& row : kRows) {
        const double a = median_of(ours, row.field), o = median_of(other, row.field),
                     b = median_of(ref, row.field);
        std::printf("%-24s %-34s other build %8.1f %-3s (%.3f of the minimal tray program)\n",
                    row.name, what, o, row.unit, o / b);
        std::printf("RATIO %s (%s) / other build = %.3f\n", row.name, what, a / o);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = varnel::bench::rounds_from(argc, argv, 7);
    varnel::test::TempDir dir;
    varnel::test::StandInService service;
    XSession x(true);
    fs::path built = varnel::test::binary_dir() / "program";
    fs::path against;
    bool signed_in_only = false;
    std::chrono::seconds hold = 0s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--signed-in-only") signed_in_only = true;
        if (i + 1 == argc) continue;
        if (arg == "--program") built = argv[i + 1];
        if (arg == "--against") against = argv[i + 1];
        if (arg == "--hold") hold = std::chrono::seconds(std::stol(argv[i + 1]));
    }
    const fs::path ours = install(dir.path() / "app", built);
    const fs::path other = against.empty() ? fs::path() : install(dir.path() / "other", against);
    const fs::path reference = varnel::test::binary_dir() / "bench" / "ui" / "minimal_tray";
    varnel::bench::warm_display(x, reference);
    auto env_for = [&](const fs::path& user) {
        return std::map<std::string, std::string>{
            {"VARNELUPDATER_SERVICE_URL", service.base_url()},
            {"VARNELUPDATER_CA_FILE", service.ca_file().string()},
            {"APPDATA", (user / "roaming").string()},
            {"LOCALAPPDATA", (user / "local").string()}};
    };
    const fs::path signed_in = dir.path() / "signed-in";
    {
        varnel::account::TokenManager store(signed_in / "roaming" / "VarnelVIP");
        if (!store.save_token(service.issue_token())) {
            std::fprintf(stderr, "cannot store the sign-in\n");
            return 1;
        }
    }
    const fs::path signed_out = dir.path() / "signed-out";
    const fs::path output = dir.path() / "output.txt";

    for (const auto& [what, user] : {std::pair{"with a stored sign-in", signed_in},
                                     std::pair{"showing the login view", signed_out}}) {
        if (signed_in_only && user == signed_out) continue;
        // Ours, the other build when given, and the two references, in an order that changes
        // from round to round.
        struct Run {
            const fs::path* program;
            std::vector<std::string> args;
            std::vector<Start> starts;
        };
        std::vector<Run> runs;
        runs.push_back({&ours, {}, {}});
        if (!other.empty()) runs.push_back({&other, {}, {}});
        runs.push_back({&reference, {}, {}});
        runs.push_back({&reference, {"--cjk-label"}, {}});
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k : varnel::bench::round_order(round, runs.size())) {
                Run& run = runs[k];
                // A login view may have ended in a sign-in: every run starts from the same state.
                if (user == signed_out) fs::remove_all(signed_out);
                const bool is_reference = run.program == &reference;
                run.starts.push_back(measure(
                    x, *run.program, run.args,
                    is_reference ? std::map<std::string, std::string>{} : env_for(user), output));
            }
        }
        const auto& ref = runs[runs.size() - 2].starts;
        report(what, runs.front().starts, ref, runs.back().starts);
        if (!other.empty()) report_against(what, runs.front().starts, runs[1].starts, ref);
    }
    std::printf(
        "(median of %d rounds, the contenders taking turns; memory 3 s after the window is "
        "mapped)\n",
        rounds);
    if (hold > 0s) measure(x, ours, {}, env_for(signed_in), output, hold);
    return 0;
}
