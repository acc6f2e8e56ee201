#include "updater/runtime_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "updater/update_error.h"
#include "updater_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::selfupdate::app_executable_name;
using varnel::selfupdate::legacy_executable_name;
using varnel::test::read_file;
using varnel::test::tree_picture;
using varnel::updater::install_runtime_bundle;
using varnel::updater::InstallOptions;
using varnel::updater::UpdaterLog;

namespace {

class RuntimeInstall : public ::testing::Test, protected varnel::test::UpdateFolders {
  protected:
    void SetUp() override {
        make_installation();
        make_package();
        log_file = temp / "update.log";
    }
    std::vector<std::string> transaction_folders() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(install)) {
            auto n = e.path().filename().string();
            if (n.starts_with(".")) names.push_back(n);
        }
        return names;
    }
    fs::path log_file;
};

}  // namespace

TEST_F(RuntimeInstall, ReplacesExecutableAndRuntimeAndLeavesEverythingElse) {
    const auto exe = app_executable_name();
    fs::last_write_time(package / exe, fs::file_time_type::clock::now() - 48h);
    {
        UpdaterLog log(log_file);
        install_runtime_bundle(log, package, install, exe, {});
    }
    EXPECT_EQ(read_file(install / exe), "new program");
    EXPECT_EQ(fs::last_write_time(install / exe), fs::last_write_time(package / exe));
    EXPECT_EQ(tree_picture(install / "_internal"), tree_picture(package / "_internal"));
    EXPECT_EQ(read_file(install / "config.json"), "{\"auto_sync\": true}");
    EXPECT_EQ(read_file(install / "logs" / "app.log"), "old log line\n");
    EXPECT_EQ(read_file(install / "Varnel_Backups" / "20260101" / "Corvane.lua"), "backup");
    EXPECT_FALSE(fs::exists(install / "README.txt"));
    EXPECT_TRUE(transaction_folders().empty());
    const std::string text = read_file(log_file);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\[INFO\] 暂存完整运行时: .*[/\\]\.)" + exe +
                                                   R"(\.new-[0-9a-f]{32}\n)")))
        << text;
    EXPECT_NE(text.find("[INFO] 整套运行时切换完成"), std::string::npos);
}

TEST_F(RuntimeInstall, FormerExecutableNameIsMovedOutAndGone) {
    fs::remove(install / app_executable_name());
    varnel::test::write_file(install / legacy_executable_name(), "old program, former name");
    {
        UpdaterLog log(log_file);
        install_runtime_bundle(log, package, install, app_executable_name(),
                               {legacy_executable_name()});
    }
    EXPECT_EQ(read_file(install / app_executable_name()), "new program");
    EXPECT_FALSE(fs::exists(install / legacy_executable_name()));
    EXPECT_TRUE(transaction_folders().empty());
}

TEST_F(RuntimeInstall, FileHeldForAMomentIsRetriedAndTheSwitchSucceeds) {
    auto held_until = std::chrono::steady_clock::now() + 1500ms;
    InstallOptions options;
    options.before_file_operation = [&](std::string_view what) {
        if (what.find("_internal ->") != std::string_view::npos &&
            std::chrono::steady_clock::now() < held_until) {
            throw fs::filesystem_error("held by a scanner", varnel::test::file_in_use_error());
        }
    };
    {
        UpdaterLog log(log_file);
        install_runtime_bundle(log, package, install, app_executable_name(), {}, options);
    }
    EXPECT_EQ(read_file(install / app_executable_name()), "new program");
    EXPECT_NE(read_file(log_file).find("(WinError 32)"), std::string::npos);
}

// The switch is three renames in place (the old runtime out, the new one in, the new
// executable over the old one), and one more under a former name (that name out, after the new
// executable is in); a failure at any of them leaves the installation exactly as it was.
TEST_F(RuntimeInstall, FailureAtEachRenameOfTheSwitchRollsBackByteForByte) {
    struct Case {
        const char* label;
        std::string installed;  // the executable the installation runs under
        int renames;
    };
    const Case cases[] = {{"same name", app_executable_name(), 3},
                          {"former name", legacy_executable_name(), 4}};
    for (const auto& c : cases) {
        for (int failing = 0; failing <= c.renames; ++failing) {
            SCOPED_TRACE(std::string(c.label) + ", rename " + std::to_string(failing));
            varnel::test::UpdateFolders fresh;
            fresh.make_installation(c.installed);
            fresh.make_package();
            const auto before = tree_picture(fresh.install);
            InstallOptions options;
            int renames = 0;
            options.before_file_operation = [&](std::string_view what) {
                const bool forward = what.find(" -> ") != std::string_view::npos && renames >= 0;
                if (forward && renames++ == failing) {
                    renames = -1;  // the rollback's own renames go through
                    throw fs::filesystem_error("injected",
                                               std::make_error_code(std::errc::io_error));
                }
            };
            std::vector<std::string> obsolete;
            if (c.installed != app_executable_name()) obsolete.push_back(c.installed);
            UpdaterLog log(log_file);
            if (failing == c.renames) {
                // Past the last rename: the switch is complete.
                install_runtime_bundle(log, fresh.package, fresh.install, app_executable_name(),
                                       obsolete, options);
                EXPECT_EQ(renames, c.renames);
                EXPECT_EQ(read_file(fresh.install / app_executable_name()), "new program");
                EXPECT_FALSE(fs::exists(fresh.install / legacy_executable_name()));
            } else {
                EXPECT_THROW(install_runtime_bundle(log, fresh.package, fresh.install,
                                                    app_executable_name(), obsolete, options),
                             fs::filesystem_error);
                EXPECT_EQ(tree_picture(fresh.install), before);
            }
            for (const auto& e : fs::directory_iterator(fresh.install))
                EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
        }
    }
    EXPECT_NE(read_file(log_file).find("[ERROR] 运行时切换失败，开始回滚\nTraceback:"),
              std::string::npos);
}

TEST_F(RuntimeInstall, LockLongerThanTheDeadlineFailsAndRestoresTheOldVersion) {
    const auto before = tree_picture(install);
    InstallOptions options;
    options.retry.timeout = 800ms;
    options.before_file_operation = [&](std::string_view what) {
        // The new runtime cannot be placed: its destination stays locked.
        if (what.find(".new-") != std::string_view::npos &&
            what.ends_with(varnel::test::shown(install / "_internal"))) {
            throw fs::filesystem_error("locked", varnel::test::file_locked_error());
        }
    };
    UpdaterLog log(log_file);
    EXPECT_THROW(install_runtime_bundle(log, package, install, app_executable_name(), {}, options),
                 fs::filesystem_error);
    EXPECT_EQ(tree_picture(install), before);
}

TEST_F(RuntimeInstall, RollbackThatCannotFinishKeepsItsEntriesForTheNextRecovery) {
    const auto before = tree_picture(install);
    InstallOptions options;
    options.retry.timeout = 200ms;
    options.before_file_operation = [&](std::string_view what) {
        bool placing_runtime = what.find(".new-") != std::string_view::npos &&
                               what.ends_with(varnel::test::shown(install / "_internal"));
        bool restoring_runtime = what.find(".old-") != std::string_view::npos &&
                                 what.ends_with(varnel::test::shown(install / "_internal"));
        if (placing_runtime || restoring_runtime) {
            throw fs::filesystem_error("injected", std::make_error_code(std::errc::io_error));
        }
    };
    {
        UpdaterLog log(log_file);
        try {
            install_runtime_bundle(log, package, install, app_executable_name(), {}, options);
            FAIL() << "the install should fail";
        } catch (const varnel::updater::UpdateError& e) {
            EXPECT_TRUE(
                std::string(e.what()).starts_with("更新失败且回滚不完整，请保留安装目录和日志（"))
                << e.what();
        }
    }
    // The old executable never left; the old runtime waits in the backup, the new one in the
    // staging folder, and both entries stay so that the next start knows where it stopped.
    EXPECT_EQ(read_file(install / app_executable_name()), "old program");
    auto kept = transaction_folders();
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(kept[0].find(".new-"), std::string::npos);
    EXPECT_NE(kept[1].find(".old-"), std::string::npos);
    EXPECT_EQ(read_file(install / kept[1] / "_internal" / "old_only.dat"), "gone after update");

    UpdaterLog log(log_file);
    varnel::updater::recover_runtime_switches(log, install);
    EXPECT_EQ(tree_picture(install), before);
    EXPECT_NE(read_file(log_file).find("[WARNING] 检测到未完成的运行时切换 "), std::string::npos);
}
