#include "platform/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using varnel::platform::local_data_folder;
using varnel::platform::roaming_data_folder;

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnv {
  public:
    ~ScopedEnv() {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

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
