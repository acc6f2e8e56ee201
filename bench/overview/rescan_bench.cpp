// The overview's five-second rescan when no file changed: one flavour with 30 accounts and 300
// characters. Ours is the rescan through the window's SnapshotStore (its signature cache);
// the references are the same scan without a cache (every file read and parsed again, as a
// fresh window's first scan does) and the floor, one status call per file and nothing else.
// Printed: RATIO lines (the rescan against each reference), from medians of repetitions.
#include <unistd.h>

#include <filesystem>

#include <benchmark/benchmark.h>

#include "../addons/ratio_reporter.h"
#include "app/log.h"
#include "overview/snapshots.h"
#include "sample_install/sample_install.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

addons::PathRows g_paths;
std::vector<fs::path> g_files;

overview::SnapshotStore::Options no_wait() {
    overview::SnapshotStore::Options options;
    options.stability_wait = std::chrono::milliseconds(0);
    return options;
}

void check(benchmark::State& state, const overview::ScanResult& result) {
    if (result.characters.size() != 300 || !result.problems.empty())
        state.SkipWithError("the scan did not give 300 characters");
}

void BM_Rescan_Ours(benchmark::State& state) {
    overview::SnapshotStore store(no_wait());
    store.scan(g_paths);
    for (auto _ : state) {
        const overview::ScanResult result = store.scan(g_paths);
        check(state, result);
        if (store.files_read() != 0) state.SkipWithError("an unchanged file was read");
    }
}

void BM_Rescan_Reference(benchmark::State& state) {
    for (auto _ : state) {
        overview::SnapshotStore store(no_wait());
        check(state, store.scan(g_paths));
    }
}

// The same rescan measured against the floor of one status call per file.
void BM_RescanFloor_Ours(benchmark::State& state) { BM_Rescan_Ours(state); }

void BM_RescanFloor_Reference(benchmark::State& state) {
    for (auto _ : state) {
        std::uintmax_t total = 0;
        for (const fs::path& file : g_files) {
            std::error_code error;
            total += fs::file_size(file, error);
            benchmark::DoNotOptimize(fs::last_write_time(file, error));
        }
        benchmark::DoNotOptimize(total);
    }
}

}  // namespace

BENCHMARK(BM_Rescan_Ours)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Rescan_Reference)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RescanFloor_Ours)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RescanFloor_Reference)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    log::setup_logging().set_stderr(false);
    const fs::path folder =
        fs::temp_directory_path() / ("varnel-rescan-bench-" + std::to_string(::getpid()));
    sample::SampleOptions options;
    options.flavours = {"titan"};
    for (int a = 0; a < 30; ++a) {
        sample::SampleAccount account{"ACCOUNT" + std::to_string(a), {}};
        for (int c = 0; c < 10; ++c)
            account.characters.push_back({1001 + c % 2,
                                          c % 2 ? "Firemaw" : "阿拉希",
                                          "角色" + std::to_string(a) + "x" + std::to_string(c),
                                          "MAGE",
                                          80,
                                          500.0 + a + c * 0.1,
                                          1000 + a,
                                          {}});
        options.accounts.push_back(std::move(account));
    }
    const sample::SampleInstall install = sample::create_sample_install(folder, options);
    addons::PathRecord record;
    record.wtfPath = install.flavour_dir("titan") / "WTF" / "Account";
    g_paths = {{"titan", record}};
    for (const auto& account : install.accounts)
        g_files.push_back(install.saved_variables("titan", account.name));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(folder);
    return 0;
}
