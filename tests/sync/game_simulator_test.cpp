// The sync against the game simulator: hundreds of non-atomic rewrites in bursts, with a
// reader polling the generated folder all the while.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "sample_install/sample_install.h"
#include "sync/extract.h"
#include "sync/listening.h"
#include "sync/varnel_accounts.h"
#include "sync_fixture.h"

namespace varnel::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(GameSimulator, BurstsOfRewritesEndInTheLastCompleteSourceAndNoReaderSeesAPartialFile) {
    test::TempDir dir;
    sample::SampleOptions options;
    options.flavours = {"retail"};
    auto install = sample::create_sample_install(dir.path(), options);
    const auto& account = install.accounts.front();
    const auto& other = install.accounts.at(1);
    addons::PathTable paths;
    paths.set("retail", *addons::check_path_is_wow(install.flavour_dir("retail"), "retail"));
    settings::SettingsStore settings(dir / "config.json");
    settings.update([&](settings::Record& r) {
        r["sync_account"]["retail"][account.name] = true;
        r["sync_account"]["retail"][other.name] = true;
    });
    fs::path save = paths.find("retail")->savePath;

    constexpr int kBursts = 15, kPerBurst = 34;  // 510 rewrites of the watched account
    std::set<std::string> outputs;               // every account data file a complete source gives
    std::vector<std::string> sources;
    for (int g = 0; g <= kBursts * kPerBurst; ++g) {
        sources.push_back(sample::corvane_lua(account, "retail", install.now, g));
        outputs.insert(account_data_text(sources.back(), account.name));
    }
    test::write_file(install.saved_variables("retail", account.name), sources[0]);

    test::TimedLog log;
    Listening listening(paths, settings);
    listening.ListenAll();

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, partial{0};
    std::string bad;
    std::thread reader([&] {
        const fs::path mine = save / (account.name + ".lua");
        while (!done) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(save, ec)) {
                std::string name = entry.path().filename().string();
                std::string text;
                try {
                    text = test::read_file(entry.path());
                } catch (const std::exception&) {
                    continue;  // replaced between listing and opening
                }
                ++reads;
                bool whole = true;
                if (entry.path() == mine)
                    whole = outputs.contains(text);
                else if (name == "CorvaneDB.lua")
                    whole = text == VarnelAccounts::loader_text();
                else if (name == "CorvaneDB.toc")
                    whole = text.find("\nCorvaneDB.lua\n") != std::string::npos;
                if (!whole && partial++ == 0) bad = name;
            }
        }
    });

    // The other account logs out once in between: its file and the TOC are written too.
    std::thread second([&] {
        std::this_thread::sleep_for(1500ms);
        sample::simulate_account_logout(install, "retail", other.name, 1, {3, 1ms, true});
    });

    int generation = 0;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int i = 0; i < kPerBurst; ++i)
            sample::simulate_logout(install.saved_variables("retail", account.name),
                                    sources[++generation], {3, 1ms, true});
        // After 1.1 s a run has written; after 0.82 s one is reading as the next burst begins;
        // after 0.1 s none has started.
        constexpr std::chrono::milliseconds kGaps[] = {1100ms, 820ms, 100ms};
        std::this_thread::sleep_for(kGaps[burst % 3]);
    }
    second.join();
    ASSERT_TRUE(listening.wait_idle(10s));
    done = true;
    reader.join();

    EXPECT_EQ(partial.load(), 0) << "partly written: " << bad;
    EXPECT_GT(reads.load(), 100);
    EXPECT_GE(log.count("中的代码片段已提取并保存到文件"),
              7u);  // runs in between, not just the last
    EXPECT_GE(log.count("Corvane.lua仍在写入，稍后重试"), 1u);  // and reads that met a rewrite
    EXPECT_EQ(test::read_file(save / (account.name + ".lua")),
              account_data_text(sources.back(), account.name));
    std::string toc = test::read_file(save / "CorvaneDB.toc");
    EXPECT_NE(toc.find("\n" + account.name + ".lua"), std::string::npos);
    EXPECT_NE(toc.find("\n" + other.name + ".lua"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(save))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

}  // namespace
}  // namespace varnel::sync
