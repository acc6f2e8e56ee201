// Downloading a 200 MB package from the stand-in service, against `curl -o` of the same address.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "addons/addon_download.h"
#include "app/http_client.h"
#include "ratio_reporter.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

struct Setup {
    test::TempDir dir;
    std::unique_ptr<test::StandInService> service;
    std::string url;

    Setup() {
        fs::path package = dir / "big.zip";
        {
            std::ofstream out(package, std::ios::binary);
            std::mt19937_64 rng(3);
            std::vector<std::uint64_t> block(1 << 17);
            for (int i = 0; i < 200; ++i) {  // 200 x 1 MiB
                for (auto& v : block) v = rng();
                out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
            }
        }
        service = std::make_unique<test::StandInService>(nlohmann::json{
            {"addons",
             {{{"name", "Corvane"}, {"version", "9.0.0"}, {"package_file", package.string()}}}}});
        http::Client client({service->ca_file()});
        http::Request list;
        list.url = service->base_url() + "/addons/cms/api.archives2/index?channel=12";
        list.headers = {{"token", service->issue_token()}};
        auto answer = client.send(list);
        const auto listing = http::parse_json(answer);
        for (const auto& e : listing["data"]["pageList"]["data"])
            if (e["diyname"] == "Corvane") url = e["downloadurl_list"][0]["url"];
        if (url.empty()) {
            std::fprintf(stderr, "no package in the list: %ld %s\n", answer.status,
                         answer.body.c_str());
            std::exit(1);
        }
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_Download200MB_Ours(benchmark::State& state) {
    auto& s = setup();
    http::Client client({s.service->ca_file()});
    fs::path local = s.dir / "ours.zip";
    for (auto _ : state) {
        fs::remove(local);
        addons::download_package(client, s.url, local);
    }
    if (fs::file_size(local) != 200u << 20) state.SkipWithError("wrong size");
}

void BM_Download200MB_Reference(benchmark::State& state) {
    auto& s = setup();
    fs::path local = s.dir / "curl.zip";
    std::string cmd = "curl -s -f --cacert '" + s.service->ca_file().string() + "' -o '" +
                      local.string() + "' '" + s.url + "'";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
}

}  // namespace

BENCHMARK(BM_Download200MB_Ours)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Download200MB_Reference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setup();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
