// Installing a package of 5,000 files (about 100 MB) into six flavours, against `unzip -q`
// plus a recursive copy into the same six places.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "addons/addons_update_manager.h"
#include "addons/flavours.h"
#include "ratio_reporter.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

struct Setup {
    test::TempDir dir;
    fs::path package = dir / "Corvane-v1.0.0.zip";
    addons::PathTable table;
    std::vector<fs::path> addon_paths;

    Setup() {
        // 5,000 files of 20 KiB of text that compresses about three to one.
        fs::path src = dir / "src" / "Corvane";
        fs::create_directories(src);
        std::mt19937 rng(7);
        const std::string words[] = {"local ", "function ", "end\n", "return ", "Corvane",
                                     "self.",  "if ",       "then ", "= ",      "{}",
                                     "nil",    "0x",        "\"",    "--",      "for "};
        std::ofstream(src / "Corvane.toc") << "## Version: 1.0.0\n";
        for (int i = 1; i < 5000; ++i) {
            fs::path sub = src / ("m" + std::to_string(i % 50));
            fs::create_directories(sub);
            std::string text;
            while (text.size() < 20'000) {
                text += words[rng() % 15];
                text += std::to_string(rng() % 100000);
            }
            std::ofstream(sub / ("f" + std::to_string(i) + ".lua"), std::ios::binary) << text;
        }
        std::string cmd = "cd '" + (dir / "src").string() + "' && zip -q -r -6 '" +
                          package.string() + "' Corvane";
        if (std::system(cmd.c_str()) != 0) std::abort();
        addons::PathRows rows;
        for (auto f : addons::kFlavours) {
            fs::path folder = dir / "Game" / std::string(addons::addon_dir_name(f));
            fs::create_directories(folder);
            std::ofstream(folder / std::string(addons::game_executable_name(f))) << "MZ";
            rows.emplace_back(std::string(f), *addons::check_path_is_wow(folder, f));
            addon_paths.push_back(rows.back().second.addonPath);
        }
        table.replace(rows);
        std::printf("package: %llu bytes\n",
                    static_cast<unsigned long long>(fs::file_size(package)));
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_InstallSixFlavours_Ours(benchmark::State& state) {
    auto& s = setup();
    addons::AddonsUpdateManager::Options o;
    o.pathTbl = &s.table;
    o.download_dir = s.dir / "download";
    addons::AddonsUpdateManager manager(o);
    manager.update_info().push_back({"Corvane", {"https://127.0.0.1/none", "1.0.0"}});
    for (auto _ : state)
        if (!manager.install_update(s.package, "Corvane")) state.SkipWithError("install failed");
}

void BM_InstallSixFlavours_Reference(benchmark::State& state) {
    auto& s = setup();
    std::string cmd = "set -e; t='" + (s.dir / "ref").string() + "'; rm -rf \"$t\"; unzip -q '" +
                      s.package.string() + "' -d \"$t\";";
    for (const auto& p : s.addon_paths)
        cmd += " rm -rf '" + (p / "Corvane").string() + "'; cp -r \"$t/Corvane\" '" + p.string() +
               "/';";
    cmd += " rm -rf \"$t\"";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("reference failed");
}

}  // namespace

BENCHMARK(BM_InstallSixFlavours_Ours)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_InstallSixFlavours_Reference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setup();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
