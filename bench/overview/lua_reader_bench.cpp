// The saved-variables reader against Debian's Lua 5.4 interpreter on the same generated files
// (game layout, nested tables, Chinese strings) of about 10 MB and 40 MB. Both run side by
// side as processes (`overview_lua_stats FILE` and `lua5.4 -e 'dofile(FILE)'`), each timed
// from outside and measured for peak memory; the in-process reader is timed as well.
// Printed: time ratio (goal at most 0.25) and peak memory ratio (goal at most 1).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "overview/lua_reader.h"
#include "saved_variables_generator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
};

Run run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run result;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return result;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peak_kib = usage.ru_maxrss;
    result.status = status;
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

struct Sample {
    std::string label;
    fs::path file;
    std::size_t bytes = 0;
};

fs::path g_stats;
std::vector<Sample> g_samples;

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(fs::file_size(file), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void BM_ReaderInProcess(benchmark::State& state) {
    const Sample& sample = g_samples[static_cast<std::size_t>(state.range(0))];
    std::size_t arena = 0;
    for (auto _ : state) {
        std::string bytes = slurp(sample.file);
        if (!varnel::overview::utf8_valid(bytes)) state.SkipWithError("not UTF-8");
        varnel::overview::LuaReader reader(std::move(bytes));
        const auto doc = reader.read();
        arena = doc->arena_bytes();
        benchmark::DoNotOptimize(doc);
    }
    state.SetLabel(sample.label);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes));
    state.counters["document_per_file_byte"] = static_cast<double>(arena) / sample.bytes;
}

void BM_ReaderProcess(benchmark::State& state) {
    const Sample& sample = g_samples[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        const Run r = run({g_stats.string(), sample.file.string()});
        if (r.status != 0) state.SkipWithError("overview_lua_stats failed");
        state.SetIterationTime(r.seconds);
    }
    state.SetLabel(sample.label);
}

void BM_Lua54Process(benchmark::State& state) {
    const Sample& sample = g_samples[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        const Run r = run({"lua5.4", "-e", "dofile('" + sample.file.string() + "')"});
        if (r.status != 0) state.SkipWithError("lua5.4 failed");
        state.SetIterationTime(r.seconds);
    }
    state.SetLabel(sample.label);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Generates the sample files in a child process, so that this process stays small: a spawned
// program's peak memory as the system reports it is at least its parent's at the time.
void generate_samples(const fs::path& dir) {
    const std::pair<const char*, std::size_t> sizes[] = {{"10MB", 10u << 20}, {"40MB", 40u << 20}};
    for (const auto& [label, size] : sizes) {
        g_samples.push_back({label, dir / (std::string(label) + ".lua")});
    }
    const pid_t pid = fork();
    if (pid == 0) {
        for (std::size_t i = 0; i < g_samples.size(); ++i) {
            const std::string text = varnel::test::realistic_saved_variables(sizes[i].second, 7);
            std::ofstream(g_samples[i].file, std::ios::binary)
                .write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    for (Sample& s : g_samples) s.bytes = fs::file_size(s.file);
}

}  // namespace

int main(int argc, char** argv) {
    g_stats = fs::canonical("/proc/self/exe").parent_path() / "overview_lua_stats";
    const fs::path dir =
        fs::temp_directory_path() / ("varnel-lua-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    generate_samples(dir);

    // Side by side, alternating, before anything grows this process.
    std::printf("%-6s %10s %12s %12s %10s %12s %12s %10s\n", "file", "bytes", "reader_ms",
                "lua5.4_ms", "time", "reader_KiB", "lua5.4_KiB", "memory");
    for (const Sample& s : g_samples) {
        std::vector<double> ours, theirs;
        long our_peak = 0, their_peak = 0;
        for (int i = 0; i < 7; ++i) {
            const Run a = run({g_stats.string(), s.file.string()});
            const Run b = run({"lua5.4", "-e", "dofile('" + s.file.string() + "')"});
            if (a.status != 0 || b.status != 0) {
                std::fprintf(stderr, "a run failed on %s\n", s.file.c_str());
                return 1;
            }
            ours.push_back(a.seconds);
            theirs.push_back(b.seconds);
            our_peak = std::max(our_peak, a.peak_kib);
            their_peak = std::max(their_peak, b.peak_kib);
        }
        const double t_ours = median(ours) * 1000, t_theirs = median(theirs) * 1000;
        std::printf("%-6s %10zu %12.1f %12.1f %9.3fx %12ld %12ld %9.3fx\n", s.label.c_str(),
                    s.bytes, t_ours, t_theirs, t_ours / t_theirs, our_peak, their_peak,
                    static_cast<double>(our_peak) / their_peak);
    }
    std::printf("goal: time ratio <= 0.25, memory ratio <= 1.0 (median of 7 runs, peak of 7)\n\n");
    std::fflush(stdout);

    for (int i = 0; i < 2; ++i) {
        benchmark::RegisterBenchmark("LuaReader/in_process", BM_ReaderInProcess)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("LuaReader/process", BM_ReaderProcess)
            ->Arg(i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("lua5.4_dofile/process", BM_Lua54Process)
            ->Arg(i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    fs::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
