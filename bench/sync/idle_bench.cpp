// CPU time of the whole process while 30 accounts are watched and nothing changes, over 60
// seconds (or the seconds given as the first argument), with the repair pass every 30 s as
// the program runs it. The goal is under 0.1 s; the ratio printed is against that goal.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "addons/flavours.h"
#include "app/log.h"
#include "app/settings.h"
#include "sample_install/sample_install.h"
#include "sync/constants.h"
#include "sync/listening.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    const int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    log::setup_logging().set_stderr(false);
    fs::path folder =
        fs::temp_directory_path() / ("varnel-idle-bench-" + std::to_string(::getpid()));

    sample::SampleOptions options;
    options.flavours = {"retail", "classic", "titan"};
    auto characters = sample::default_accounts().front().characters;
    for (int i = 0; i < 10; ++i)
        options.accounts.push_back({"ACCOUNT#" + std::to_string(i), characters});
    auto install = sample::create_sample_install(folder, options);

    addons::PathTable paths;
    for (const auto& flavour : options.flavours)
        paths.set(flavour, *addons::check_path_is_wow(install.flavour_dir(flavour), flavour));
    settings::SettingsStore settings(folder / "config.json");
    settings.update([&](settings::Record& r) {
        for (const auto& flavour : options.flavours)
            for (const auto& account : options.accounts)
                r["sync_account"][flavour][account.name] = true;
    });

    double idle_cpu = 0;
    std::size_t watchers = 0;
    {
        sync::Listening listening(paths, settings);
        listening.ListenAll();
        watchers = listening.registered_pairs().size();
        listening.wait_idle(std::chrono::seconds(30));  // the first syncs
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        const double before = cpu_seconds();
        auto start = std::chrono::steady_clock::now();
        auto next_repair = start + sync::SYNC_HEALTH_CHECK_MS;
        auto end = start + std::chrono::seconds(idle_seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_until(std::min(next_repair, end));
            if (std::chrono::steady_clock::now() >= next_repair) {
                listening.RepairAll();
                next_repair += sync::SYNC_HEALTH_CHECK_MS;
            }
        }
        idle_cpu = cpu_seconds() - before;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::printf("watched accounts: %zu, idle time: %d s\n", watchers, idle_seconds);
    std::printf("process CPU time while idle: %.4f s; ratio to the 0.1 s goal: %.3f\n", idle_cpu,
                idle_cpu / 0.1);
    return 0;
}
