#include "updater/runtime_install.h"

#include <gtest/gtest.h>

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
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\[INFO\] 暂存完整运行时: .*[/\\]\.)" + exe + R"(\.new-[0-9a-f]{32}\n)")))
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

// The switch is four renames (old executable and runtime out, new ones in); a failure at any
// of them leaves the installation exactly as it was.
TEST_F(RuntimeInstall, FailureAtEachRenameOfTheSwitchRollsBackByteForByte) {
    const auto before = tree_picture(install);
    for (int failing = 0; failing < 4; ++failing) {
        InstallOptions options;
        int renames = 0;
        options.before_file_operation = [&](std::string_view what) {
            auto arrow = what.find(" -> ");
            bool switch_rename = arrow != std::string_view::npos &&
                                 what.substr(0, arrow).find(".old-") == std::string_view::npos;
            if (switch_rename && renames++ == failing) {
                throw fs::filesystem_error("injected", std::make_error_code(std::errc::io_error));
            }
        };
        UpdaterLog log(log_file);
        EXPECT_THROW(
            install_runtime_bundle(log, package, install, app_executable_name(), {}, options),
            fs::filesystem_error)
            << failing;
        EXPECT_EQ(tree_picture(install), before) << failing;
        EXPECT_TRUE(transaction_folders().empty()) << failing;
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

TEST_F(RuntimeInstall, RollbackThatCannotFinishKeepsTheBackupAndSaysSo) {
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
    UpdaterLog log(log_file);
    try {
        install_runtime_bundle(log, package, install, app_executable_name(), {}, options);
        FAIL() << "the install should fail";
    } catch (const varnel::updater::UpdateError& e) {
        EXPECT_TRUE(
            std::string(e.what()).starts_with("更新失败且回滚不完整，请保留安装目录和日志（"))
            << e.what();
    }
    // The old executable is back; the old runtime waits in the kept backup folder.
    EXPECT_EQ(read_file(install / app_executable_name()), "old program");
    auto kept = transaction_folders();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].find(".old-"), std::string::npos);
    EXPECT_EQ(read_file(install / kept[0] / "_internal" / "old_only.dat"), "gone after update");
}
