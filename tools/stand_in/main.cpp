// varnel-stand-in: the local stand-in for the maker's web service.
//
//   varnel-stand-in --state-dir DIR [--scenario FILE] [--port N] [--bind 127.0.0.1]
//                   [--upload-host NAME] [--download-host NAME] [--watch-stdin] [--verbose]
//                   [--auto-scan SECONDS] [--persist]
//
// The control secret comes from the environment variable VARNEL_STAND_IN_SECRET; without it a
// random one is made and printed. Once listening, one JSON line goes to stdout:
//   {"port":N,"base_url":"https://127.0.0.1:N","ca_file":"...", ...}
// It stops on SIGINT or SIGTERM, on the control action "shutdown", and with --watch-stdin
// when its standard input closes (so it never outlives the test that started it).

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "stand_in/crypto_util.h"
#include "stand_in/service.h"

namespace {

int usage(const char* why) {
    std::fprintf(
        stderr,
        "varnel-stand-in: %s\nusage: varnel-stand-in --state-dir DIR [--scenario FILE] [--port N] "
        "[--bind ADDR] [--upload-host NAME] [--download-host NAME] [--watch-stdin] [--verbose] "
        "[--auto-scan SECONDS] [--persist]\n",
        why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnel::stand_in;
    ServiceOptions options;
    std::string scenario_file;
    bool watch_stdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        try {
            if (arg == "--state-dir")
                options.state_dir = value();
            else if (arg == "--scenario")
                scenario_file = value();
            else if (arg == "--port")
                options.port = std::stoi(value());
            else if (arg == "--bind")
                options.bind_address = value();
            else if (arg == "--upload-host")
                options.upload_host = value();
            else if (arg == "--download-host")
                options.download_host = value();
            else if (arg == "--watch-stdin")
                watch_stdin = true;
            else if (arg == "--verbose")
                options.verbose = true;
            else if (arg == "--persist")
                options.persist = true;
            else if (arg == "--auto-scan")
                options.auto_scan_seconds = std::stoi(value());
            else
                return usage(("unknown argument " + arg).c_str());
        } catch (const std::exception& e) {
            return usage(e.what());
        }
    }
    if (options.state_dir.empty()) return usage("--state-dir is required");
    if (!is_loopback_address(options.bind_address))
        return usage("--bind takes a loopback address only");

    bool secret_generated = false;
    if (const char* s = std::getenv("VARNEL_STAND_IN_SECRET"); s && *s) {
        options.secret = s;
    } else {
        options.secret = random_hex(24);
        secret_generated = true;
    }

    // Signals are taken by one thread; block them before any other thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        if (!scenario_file.empty()) {
            std::ifstream in(scenario_file);
            if (!in) return usage(("cannot read " + scenario_file).c_str());
            options.scenario = nlohmann::json::parse(in);
            options.scenario_dir = std::filesystem::absolute(scenario_file).parent_path();
        }
        Service service(options);
        const int port = service.start();
        nlohmann::json ready = {{"port", port},
                                {"base_url", service.base_url()},
                                {"ca_file", std::filesystem::absolute(service.ca_file()).string()},
                                {"upload_host", options.upload_host},
                                {"download_host", options.download_host}};
        if (secret_generated) ready["secret"] = options.secret;
        std::cout << ready.dump() << std::endl;

        std::thread([&service, signals] {
            int sig = 0;
            sigwait(&signals, &sig);
            service.request_stop();
        }).detach();
        if (watch_stdin) {
            std::thread([&service] {
                char buf[256];
                while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
                }
                service.request_stop();
            }).detach();
        }
        service.wait();
        // The helper threads may still sit in sigwait or read and use `service`: leave now,
        // without unwinding them.
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnel-stand-in: %s\n", e.what());
        return 1;
    }
}
