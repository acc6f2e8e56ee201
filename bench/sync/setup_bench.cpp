// Start of sync with 30, 100 and 300 watched accounts (three flavours): the time ListenAll
// takes to set every watcher up, the time until the first sync of every account has written
// its data file (without the program's 0.2 s pause of the stable read, the same for every
// account), the most threads the process had meanwhile, and the time StopListenAll takes.
// Printed per account and as a ratio to the per-account figure at 30 accounts (linear growth
// keeps it near 1).
//   sync_setup_bench [repetitions]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "addons/flavours.h"
#include "app/log.h"
#include "app/settings.h"
#include "sample_install/sample_install.h"
#include "sync/listening.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;
using Clock = std::chrono::steady_clock;

int thread_count() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return 0;
}

struct Result {
    double setup_ms = 0;
    double first_sync_ms = 0;
    double stop_ms = 0;
    int peak_threads = 0;
    std::size_t watchers = 0;
};

const std::vector<std::string> kFlavours = {"retail", "classic", "titan"};

fs::path make_install(int accounts) {
    const fs::path folder =
        fs::temp_directory_path() /
        ("varnel-setup-bench-" + std::to_string(::getpid()) + "-" + std::to_string(accounts));
    sample::SampleOptions options;
    options.flavours = kFlavours;
    const auto characters = sample::default_accounts().front().characters;
    const int per_flavour =
        (accounts + static_cast<int>(kFlavours.size()) - 1) / static_cast<int>(kFlavours.size());
    for (int i = 0; i < per_flavour; ++i)
        options.accounts.push_back({"ACCOUNT#" + std::to_string(i), characters});
    sample::create_sample_install(folder, options);
    return folder;
}

// Watches exactly `accounts` accounts of the installation.
Result measure(const fs::path& folder, int accounts) {
    const fs::path game = folder / "World of Warcraft";
    addons::PathTable paths;
    for (const auto& flavour : kFlavours) {
        const fs::path dir = game / std::string(sample::flavour_folder(flavour));
        paths.set(flavour, *addons::check_path_is_wow(dir, flavour));
    }
    fs::remove(folder / "config.json");
    settings::SettingsStore settings(folder / "config.json");
    settings.update([&](settings::Record& r) {
        int ticked = 0;
        for (const auto& flavour : kFlavours) {
            const auto record = paths.find(flavour);
            for (const auto& entry : fs::directory_iterator(record->wtfPath))
                if (ticked++ < accounts)
                    r["sync_account"][flavour][entry.path().filename().string()] = true;
        }
    });
    // The generated data files from an earlier round are removed, so every round writes them.
    for (const auto& flavour : kFlavours) {
        std::error_code ec;
        fs::remove_all(paths.find(flavour)->savePath, ec);
    }

    Result result;
    std::atomic<bool> done{false};
    std::atomic<int> peak{thread_count()};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), thread_count());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    {
        sync::SyncTiming timing;
        timing.stable_read = sync::Seconds{0};
        sync::Listening listening(paths, settings, timing);
        const auto start = Clock::now();
        listening.ListenAll();
        const auto set_up = Clock::now();
        listening.wait_idle(std::chrono::seconds(120));
        const auto synced = Clock::now();
        result.setup_ms = std::chrono::duration<double, std::milli>(set_up - start).count();
        result.first_sync_ms = std::chrono::duration<double, std::milli>(synced - start).count();
        result.watchers = listening.registered_pairs().size();
        const auto stopping = Clock::now();
        listening.StopListenAll();
        result.stop_ms = std::chrono::duration<double, std::milli>(Clock::now() - stopping).count();
    }
    done = true;
    sampler.join();
    result.peak_threads = peak - 1;  // without the sampler
    return result;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    log::setup_logging().set_stderr(false);
    const int sizes[] = {30, 100, 300};
    std::map<int, fs::path> installs;
    for (int n : sizes) installs[n] = make_install(n);

    // The sizes take turns, so that a disturbance of the machine falls on all of them.
    std::map<int, std::vector<double>> setup, first, stop;
    std::map<int, int> threads;
    std::map<int, std::size_t> watchers;
    for (int r = 0; r < repetitions; ++r) {
        for (int n : sizes) {
            const Result x = measure(installs[n], n);
            setup[n].push_back(x.setup_ms);
            first[n].push_back(x.first_sync_ms);
            stop[n].push_back(x.stop_ms);
            threads[n] = std::max(threads[n], x.peak_threads);
            watchers[n] = x.watchers;
        }
    }
    std::printf("%-9s %9s %12s %9s %14s %14s %9s %8s %8s\n", "accounts", "setup_ms", "per_account",
                "ratio", "first_sync_ms", "per_account", "ratio", "threads", "stop_ms");
    const auto per = [&](std::map<int, std::vector<double>>& v, int n) {
        return median(v[n]) / static_cast<double>(watchers[n]);
    };
    for (int n : sizes) {
        std::printf("%-9zu %9.1f %12.3f %8.2fx %14.1f %14.3f %8.2fx %8d %8.1f\n", watchers[n],
                    median(setup[n]), per(setup, n), per(setup, n) / per(setup, 30),
                    median(first[n]), per(first, n), per(first, n) / per(first, 30), threads[n],
                    median(stop[n]));
    }
    std::printf(
        "ratio: time per account against that at 30 accounts (linear growth: 1); "
        "median of %d, threads: the most seen\n",
        repetitions);
    for (const auto& [n, folder] : installs) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    return 0;
}
