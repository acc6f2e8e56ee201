#include "platform/folders.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using varnel::platform::local_data_folder;
using varnel::platform::roaming_data_folder;

using varnel::test::ScopedEnv;

TEST(Folders, ProgramFolderIsTheFolderOfTheRunningExecutable) {
    EXPECT_EQ(varnel::platform::program_folder(),
              fs::canonical(varnel::test::binary_dir() / "tests" / "platform"));
}

TEST(Folders, PerUserFoldersPreferTheWindowsVariables) {
    ScopedEnv env;
    env.set("APPDATA", "/data/roaming");
    env.set("LOCALAPPDATA", "/data/local");
    env.set("XDG_CONFIG_HOME", "/xdg/config");
    EXPECT_EQ(roaming_data_folder(), fs::path("/data/roaming"));
    EXPECT_EQ(local_data_folder(), fs::path("/data/local"));
}

#ifdef _WIN32
TEST(Folders, PerUserFoldersFallBackToAppDataUnderTheProfile) {
    ScopedEnv env;
    env.set("APPDATA", "");  // set but empty counts as unset
    env.set("LOCALAPPDATA", nullptr);
    env.set("USERPROFILE", "C:\\Users\\player");
    EXPECT_EQ(roaming_data_folder(), fs::path("C:\\Users\\player\\AppData\\Roaming"));
    EXPECT_EQ(local_data_folder(), fs::path("C:\\Users\\player\\AppData\\Local"));
    EXPECT_EQ(varnel::platform::home_folder(), fs::path("C:\\Users\\player"));
}
#else
TEST(Folders, PerUserFoldersFallBackToXdgThenHome) {
    ScopedEnv env;
    env.set("APPDATA", "");  // set but empty counts as unset
    env.set("LOCALAPPDATA", nullptr);
    env.set("HOME", "/home/player");
    env.set("XDG_CONFIG_HOME", "/xdg/config");
    env.set("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(roaming_data_folder(), fs::path("/xdg/config"));
    EXPECT_EQ(local_data_folder(), fs::path("/home/player/.local/share"));
    env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(roaming_data_folder(), fs::path("/home/player/.config"));
    EXPECT_EQ(varnel::platform::home_folder(), fs::path("/home/player"));
}
#endif

}  // namespace
