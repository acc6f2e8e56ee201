// The saved-variables reader against Debian's Lua 5.4 interpreter on the same generated files:
// game-layout files (nested tables, Chinese strings, numbers) of about 10 MB and 30 MB, and flat
// tables of 1 and 2 million numbers, whose two sizes show whether the cost grows with the file.
// Both run as processes, `varnel-tool lua-dump --stats FILE` (the program's own read path) and
// `lua5.4 -e 'dofile(FILE)'`, alternating which goes first, each timed from outside (wall and
// CPU time) and measured for peak memory. Then the in-process reader through Google Benchmark.
// Printed: time ratio (goal at most 0.25) and peak memory ratio (goal at most 1).
//   overview_lua_reader_bench [--runs N] [google benchmark options]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "overview/lua_reader.h"
#include "platform/files.h"
#include "saved_variables_generator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    double seconds = 0;
    double cpu_seconds = 0;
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
    Run result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        result.cpu_seconds = secs(usage.ru_utime) + secs(usage.ru_stime);
        result.peak_kib = usage.ru_maxrss;
        result.status = status;
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

struct Sample {
    std::string label;
    fs::path file;
    std::size_t bytes = 0;
};

std::vector<Sample> g_samples;

std::vector<std::string> ours(const Sample& s) {
    return {VARNEL_TOOL_EXE, "lua-dump", "--stats", s.file.string()};
}
std::vector<std::string> lua(const Sample& s) {
    return {"lua5.4", "-e", "dofile('" + s.file.string() + "')"};
}

void BM_ReaderInProcess(benchmark::State& state) {
    const Sample& sample = g_samples[static_cast<std::size_t>(state.range(0))];
    std::size_t arena = 0;
    for (auto _ : state) {
        std::error_code ec;
        std::string bytes = varnel::platform::read_whole_file(sample.file, ec);
        const auto doc = varnel::overview::read_saved_variables(std::move(bytes));
        arena = doc->arena_bytes();
        benchmark::DoNotOptimize(doc);
    }
    state.SetLabel(sample.label);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes));
    state.counters["document_per_file_byte"] = static_cast<double>(arena) / sample.bytes;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string flat_table(std::size_t values) {
    std::string text = "Corvane = {";
    for (std::size_t i = 0; i < values; ++i) text += "1, ";
    return text + "}\n";
}

// Generates the sample files in a child process, so that this process stays small: a spawned
// program's peak memory as the system reports it is at least its parent's at the time.
void generate_samples(const fs::path& dir) {
    struct Kind {
        const char* label;
        std::size_t size;
        bool flat;
    };
    // The value limit counts the outer table too.
    const Kind kinds[] = {{"10MB", 10u << 20, false},
                          {"30MB", 30u << 20, false},
                          {"flat1M", 1'000'000, true},
                          {"flat2M", 1'999'999, true}};
    for (const Kind& k : kinds)
        g_samples.push_back({k.label, dir / (std::string(k.label) + ".lua")});
    const pid_t pid = fork();
    if (pid == 0) {
        for (std::size_t i = 0; i < g_samples.size(); ++i) {
            const std::string text =
                kinds[i].flat ? flat_table(kinds[i].size)
                              : varnel::test::realistic_saved_variables(kinds[i].size, 7);
            std::ofstream(g_samples[i].file, std::ios::binary)
                .write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    for (Sample& s : g_samples) s.bytes = fs::file_size(s.file);
}

int runs_from(int& argc, char** argv) {
    int runs = 9;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") != 0) continue;
        runs = std::max(1, std::atoi(argv[i + 1]));
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = runs_from(argc, argv);
    const fs::path dir =
        fs::temp_directory_path() / ("varnel-lua-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    generate_samples(dir);

    // Side by side, alternating, before anything grows this process.
    std::printf("ours: varnel-tool lua-dump --stats FILE; reference: lua5.4 -e 'dofile(FILE)'\n");
    std::printf("%-7s %9s %9s %9s %7s %9s %9s %7s %10s %10s %7s\n", "file", "bytes", "ours_ms",
                "lua_ms", "time", "ours_cpu", "lua_cpu", "cpu", "ours_KiB", "lua_KiB", "memory");
    for (const Sample& s : g_samples) {
        std::vector<double> our_wall, lua_wall, our_cpu, lua_cpu;
        long our_peak = 0, lua_peak = 0;
        for (int i = 0; i < runs; ++i) {
            Run a, b;
            if (i % 2 == 0) {
                a = run(ours(s));
                b = run(lua(s));
            } else {
                b = run(lua(s));
                a = run(ours(s));
            }
            if (a.status != 0 || b.status != 0) {
                std::fprintf(stderr, "a run failed on %s\n", s.file.c_str());
                return 1;
            }
            our_wall.push_back(a.seconds * 1000);
            lua_wall.push_back(b.seconds * 1000);
            our_cpu.push_back(a.cpu_seconds * 1000);
            lua_cpu.push_back(b.cpu_seconds * 1000);
            our_peak = std::max(our_peak, a.peak_kib);
            lua_peak = std::max(lua_peak, b.peak_kib);
        }
        const double ow = median(our_wall), lw = median(lua_wall);
        const double oc = median(our_cpu), lc = median(lua_cpu);
        std::printf("%-7s %9zu %9.1f %9.1f %6.3fx %9.1f %9.1f %6.3fx %10ld %10ld %6.3fx\n",
                    s.label.c_str(), s.bytes, ow, lw, ow / lw, oc, lc, oc / lc, our_peak, lua_peak,
                    static_cast<double>(our_peak) / lua_peak);
    }
    std::printf(
        "goal: time ratio <= 0.25, memory ratio <= 1.0 (median of %d runs, peak of %d);\n"
        "flat2M holds twice flat1M's values: linear growth doubles its figures\n\n",
        runs, runs);
    std::fflush(stdout);

    for (std::size_t i = 0; i < g_samples.size(); ++i) {
        benchmark::RegisterBenchmark("LuaReader/in_process", BM_ReaderInProcess)
            ->Arg(static_cast<std::int64_t>(i))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    fs::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
