// One sync attempt (process_file, without the 0.2 s stable-read pause) on 10 MB and 40 MB
// saved-variables files, side by side with copying the same file with cp and forcing the copy
// to disk, as the attempt forces its files; the two take turns. Prints each attempt's time as a
// ratio to the copy's; the goal is at most 3.
//   sync_process_file_bench [--rounds N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "addons/flavours.h"
#include "app/log.h"
#include "app/settings.h"
#include "sample_install/sample_install.h"
#include "side_by_side.h"
#include "sync/file_handler.h"
#include "sync/varnel_accounts.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace varnel;

struct Folder {
    Folder(const Folder&) = delete;
    fs::path path = fs::temp_directory_path() / ("varnel-bench-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A sample account with enough characters for about `bytes` of Corvane.lua.
std::string source_of_size(std::size_t bytes) {
    auto base = sample::default_accounts().front().characters;
    auto account_with = [&](std::size_t count) {
        sample::SampleAccount account{"BENCH#1", {}};
        for (std::size_t i = 0; i < count; ++i) {
            auto c = base[i % base.size()];
            c.name += std::to_string(i);
            c.realm_id += static_cast<std::int64_t>(i % 7);
            account.characters.push_back(c);
        }
        return sample::corvane_lua(account, "retail", 1'800'000'000, 1);
    };
    std::size_t per_hundred = account_with(100).size();
    return account_with(bytes * 100 / per_hundred + 1);
}

// cp, then the copy forced to disk.
void run_cp(const fs::path& from, const fs::path& to) {
    std::string a = from.string(), b = to.string();
    char* argv[] = {const_cast<char*>("cp"), a.data(), b.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    const int fd = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    log::setup_logging().set_stderr(false);
    Folder folder;
    fs::path game = folder.path / "_retail_";
    fs::create_directories(game);
    if (std::FILE* exe = std::fopen((game / "Wow.exe").c_str(), "wb")) std::fclose(exe);
    addons::PathTable paths;
    paths.set("retail", *addons::check_path_is_wow(game, "retail"));
    settings::SettingsStore settings(folder.path / "config.json");
    settings.update([](settings::Record& r) { r["sync_account"]["retail"]["BENCH#1"] = true; });
    auto accounts = std::make_shared<sync::VarnelAccounts>(paths, settings);
    fs::path save = paths.find("retail")->savePath;
    accounts->SaveVarnelAccountsLua(save);

    sync::SyncTiming timing;
    timing.stable_read = sync::Seconds{0};
    auto handler = std::make_shared<sync::FileHandler>("BENCH#1", save, "retail", fs::path(),
                                                       accounts, nullptr, timing);
    const int rounds = bench::rounds_from(argc, argv, 9);
    for (std::size_t megabytes : {10, 40}) {
        fs::path source = folder.path / ("Corvane-" + std::to_string(megabytes) + "MB.lua");
        std::string text = source_of_size(megabytes << 20);
        {
            std::FILE* out = std::fopen(source.c_str(), "wb");
            if (!out) {
                std::perror(source.c_str());
                return 1;
            }
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        const std::string label = std::to_string(megabytes) + "MB";
        const fs::path copy = folder.path / ("copy-" + label + ".lua");
        const std::vector<bench::Contender> contenders = {
            {"process_file/" + label, [&] { handler->process_file(source); }},
            {"cp + fsync/" + label, [&] { run_cp(source, copy); }},
        };
        const auto seconds = bench::side_by_side(contenders, rounds);
        bench::print_ratios(contenders, seconds, rounds);
        std::printf("goal: process_file/%s / cp + fsync/%s <= 3\n\n", label.c_str(), label.c_str());
    }
    return 0;
}
