// `varnel-tool lua-dump --stats` against the program's own read path (the overview's: the file
// read whole through the OS layer, the UTF-8 check, the reader) on the same generated 40 MB
// saved-variables file, in this process, alternating. Printed: the ratio of the tool to the
// program (goal at most 1.1: the tool adds nothing but its one-line answer).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "../addons/ratio_reporter.h"
#include "overview/lua_reader.h"
#include "overview/support_commands.h"
#include "platform/files.h"
#include "saved_variables_generator.h"

namespace {

namespace fs = std::filesystem;

fs::path g_file;

void BM_Ours_LuaDumpStats(benchmark::State& state) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    const std::vector<std::string> args = {"varnel-tool", "lua-dump", "--stats", g_file.string()};
    for (auto _ : state) {
        if (varnel::overview::support_command(args, sink, sink) != 0)
            state.SkipWithError("lua-dump failed");
    }
    std::fclose(sink);
}

void BM_Reference_LuaDumpStats(benchmark::State& state) {
    for (auto _ : state) {
        std::error_code ec;
        std::string bytes = varnel::platform::read_whole_file(g_file, ec);
        if (ec || !varnel::overview::utf8_valid(bytes)) state.SkipWithError("read failed");
        varnel::overview::LuaReader reader(std::move(bytes));
        const auto doc = reader.read();
        benchmark::DoNotOptimize(doc);
        benchmark::DoNotOptimize(reader.values_read());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir =
        fs::temp_directory_path() / ("varnel-lua-dump-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    g_file = dir / "Corvane.lua";
    {
        const std::string text = varnel::test::realistic_saved_variables(40u << 20, 7);
        std::ofstream(g_file, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    for (auto* b :
         {benchmark::RegisterBenchmark("BM_Reference_LuaDumpStats", BM_Reference_LuaDumpStats),
          benchmark::RegisterBenchmark("BM_Ours_LuaDumpStats", BM_Ours_LuaDumpStats)})
        b->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("goal: ratio <= 1.1\n");
    fs::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
