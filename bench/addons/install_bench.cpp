// Installing a package of 5,000 files (about 100 MB) into six flavours, against `unzip -q` plus
// a recursive copy into the same six places, once one after another and once all six at the
// same time (ours copies on several threads, so the parallel reference is the fair one).
//   bench_addons_install [--rounds N]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "addons/addons_update_manager.h"
#include "addons/flavours.h"
#include "side_by_side.h"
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
        std::printf("package: %llu bytes, 5,000 files, six flavours\n",
                    static_cast<unsigned long long>(fs::file_size(package)));
    }

    // unzip, then a copy into each flavour: one after another, or all at once.
    std::string reference(bool parallel) const {
        std::string cmd = "set -e; t='" + (dir / "ref").string() + "'; rm -rf \"$t\"; unzip -q '" +
                          package.string() + "' -d \"$t\";";
        for (const auto& p : addon_paths) {
            const std::string copy = "rm -rf '" + (p / "Corvane").string() +
                                     "' && cp -r \"$t/Corvane\" '" + p.string() + "/'";
            cmd += parallel ? " (" + copy + ") &" : " " + copy + ";";
        }
        if (parallel) cmd += " wait;";
        return cmd + " rm -rf \"$t\"";
    }
};

void shell(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "reference failed: %s\n", cmd.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::rounds_from(argc, argv, 7);
    Setup s;
    addons::AddonsUpdateManager::Options o;
    o.pathTbl = &s.table;
    o.download_dir = s.dir / "download";
    addons::AddonsUpdateManager manager(o);
    manager.update_info().push_back({"Corvane", {"https://127.0.0.1/none", "1.0.0"}});
    const std::string serial = s.reference(false), parallel = s.reference(true);
    const std::vector<bench::Contender> contenders = {
        {"ours (copies on several threads)",
         [&] {
             if (!manager.install_update(s.package, "Corvane")) {
                 std::fprintf(stderr, "install failed\n");
                 std::exit(1);
             }
         }},
        {"unzip + cp -r, one flavour after another", [&] { shell(serial); }},
        {"unzip + cp -r, six flavours at once", [&] { shell(parallel); }},
    };
    bench::print_ratios(contenders, bench::side_by_side(contenders, rounds), rounds);
    return 0;
}
