// varnel-sample-install: the sample game installation and the game simulator.
//
//   varnel-sample-install create DIR [--flavours retail,titan,...] [--installed Corvane=1.0.0,...]
//                                    [--program-config FILE]
//       creates DIR/World of Warcraft and prints {"root":..., "flavours":{key: folder}, ...};
//       --program-config writes a settings file for the program naming these game folders
//       and selecting every account for sync
//   varnel-sample-install logout ROOT FLAVOUR ACCOUNT [--generation N] [--writes N] [--pause-ms N]
//       rewrites that account's Corvane.lua the way the game does at logout
//   varnel-sample-install play ROOT [--interval-ms N]
//       a logout of one account after another, in every flavour under ROOT, until stopped

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sample_install/sample_install.h"

namespace {

using namespace varnel::sample;
namespace fs = std::filesystem;

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) out.push_back(part);
    return out;
}

int usage(const std::string& why) {
    std::fprintf(
        stderr,
        "varnel-sample-install: %s\n"
        "usage: varnel-sample-install create DIR [--flavours a,b] [--installed Name=1.0.0,...] "
        "[--program-config FILE]\n"
        "       varnel-sample-install logout ROOT FLAVOUR ACCOUNT [--generation N] [--writes N] "
        "[--pause-ms N]\n"
        "       varnel-sample-install play ROOT [--interval-ms N]\n",
        why.c_str());
    return 2;
}

// The install found under ROOT ("World of Warcraft"): the flavours whose folder exists.
SampleInstall existing_install(const fs::path& root) {
    SampleInstall install;
    install.root = root;
    install.accounts = default_accounts();
    install.now = static_cast<std::int64_t>(std::time(nullptr));
    for (const auto& f : kAllFlavours)
        if (fs::is_directory(root / std::string(flavour_folder(f)))) install.flavours.push_back(f);
    return install;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage("no command");
    auto option = [&](const std::string& name, const std::string& fallback) {
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == name) return args[i + 1];
        return fallback;
    };
    try {
        const std::string command = args[0];
        if (command == "create" && args.size() >= 2) {
            SampleOptions options;
            if (auto f = option("--flavours", ""); !f.empty()) options.flavours = split(f);
            for (const auto& pair : split(option("--installed", ""))) {
                auto eq = pair.find('=');
                if (eq == std::string::npos) return usage("--installed takes Name=version pairs");
                options.installed_addons[pair.substr(0, eq)] = pair.substr(eq + 1);
            }
            const SampleInstall install = create_sample_install(args[1], options);
            nlohmann::json out = {{"root", install.root.string()}};
            for (const auto& f : install.flavours)
                out["flavours"][f] = install.flavour_dir(f).string();
            for (const auto& a : install.accounts) out["accounts"].push_back(a.name);
            if (auto config = option("--program-config", ""); !config.empty()) {
                nlohmann::ordered_json settings = {
                    {"path", nlohmann::ordered_json::object()},
                    {"sync_account", nlohmann::ordered_json::object()}};
                for (const auto& f : install.flavours) {
                    settings["path"][f] = install.flavour_dir(f).string();
                    for (const auto& a : install.accounts)
                        settings["sync_account"][f][a.name] = true;
                }
                std::ofstream file(config, std::ios::binary | std::ios::trunc);
                file << settings.dump(2);
                if (!file) throw std::runtime_error("cannot write " + config);
            }
            std::cout << out.dump() << std::endl;
            return 0;
        }
        if (command == "logout" && args.size() >= 4) {
            const SampleInstall install = existing_install(args[1]);
            LogoutOptions options;
            options.writes = std::stoi(option("--writes", "5"));
            options.pause = std::chrono::milliseconds(std::stoi(option("--pause-ms", "15")));
            simulate_account_logout(install, args[2], args[3],
                                    std::stoi(option("--generation", "1")), options);
            return 0;
        }
        if (command == "play" && args.size() >= 2) {
            const SampleInstall install = existing_install(args[1]);
            if (install.flavours.empty()) return usage("no flavour folder under " + args[1]);
            const auto interval =
                std::chrono::milliseconds(std::stoi(option("--interval-ms", "20000")));
            for (int generation = 1;; ++generation) {
                std::this_thread::sleep_for(interval);
                const auto& flavour =
                    install
                        .flavours[static_cast<std::size_t>(generation) % install.flavours.size()];
                const auto& account =
                    install
                        .accounts[static_cast<std::size_t>(generation) % install.accounts.size()];
                simulate_account_logout(install, flavour, account.name, generation);
                std::cout << "logout " << flavour << " " << account.name << std::endl;
            }
        }
        return usage("unknown command or missing arguments");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnel-sample-install: %s\n", e.what());
        return 1;
    }
}
