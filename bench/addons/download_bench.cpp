// Downloading a 200 MB package from the stand-in service, against `curl -o` of the same
// address, the two taking turns.
//   bench_addons_download [--rounds N]
#include <cstdlib>
#include <fstream>
#include <random>

#include "addons/addon_download.h"
#include "app/http_client.h"
#include "side_by_side.h"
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

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::rounds_from(argc, argv, 5);
    auto& s = setup();
    http::Client client({s.service->ca_file()});
    const fs::path ours = s.dir / "ours.zip", theirs = s.dir / "curl.zip";
    const std::string curl = "curl -s -f --cacert '" + s.service->ca_file().string() + "' -o '" +
                             theirs.string() + "' '" + s.url + "'";
    const std::vector<bench::Contender> contenders = {
        {"ours", [&] { addons::download_package(client, s.url, ours); }, [&] { fs::remove(ours); }},
        {"curl -o",
         [&] {
             if (std::system(curl.c_str()) != 0) {
                 std::fprintf(stderr, "curl failed\n");
                 std::exit(1);
             }
         },
         [&] { fs::remove(theirs); }},
    };
    const auto seconds = bench::side_by_side(contenders, rounds);
    if (fs::file_size(ours) != 200u << 20) {
        std::fprintf(stderr, "wrong size\n");
        return 1;
    }
    bench::print_ratios(contenders, seconds, rounds);
    return 0;
}
