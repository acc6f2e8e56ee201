#include "app/lifecycle.h"

#include <gtest/gtest.h>

using namespace varnel::lifecycle;

TEST(Lifecycle, RestartDropsEveryMinimizedSwitchAndKeepsTheRest) {
    EXPECT_EQ(restart_arguments({"--minimized", "x", "--minimized", "--other"}),
              (std::vector<std::string>{"x", "--other"}));
    EXPECT_TRUE(has_switch({"a", "--build-smoke-test"}, kBuildSmokeTest));
    EXPECT_FALSE(has_switch({"--build-smoke-test=1"}, kBuildSmokeTest));
}

TEST(Lifecycle, CentringUsesTheWorkAreaAndNeverGoesAboveOrLeftOfIt) {
    auto r = center_in_work_area({0, 40, 1920, 1040}, 1040, 800);
    EXPECT_EQ(r.x, 440);
    EXPECT_EQ(r.y, 40 + 120);
    auto small = center_in_work_area({100, 0, 800, 600}, 1040, 800);
    EXPECT_EQ(small.x, 100);
    EXPECT_EQ(small.y, 0);
    EXPECT_EQ(center_in_work_area({0, 0, 1041, 801}, 1040, 800).x, 0);
}

TEST(Lifecycle, BothProgramNamesInTheProgramFolderCount) {
    auto exes = instance_executables("/opt/varnel");
    ASSERT_EQ(exes.size(), 2u);
    EXPECT_EQ(exes[0].parent_path(), "/opt/varnel");
    EXPECT_EQ(exes[0].stem(), "VarnelUpdater");
    EXPECT_EQ(exes[1].stem(), "VarnelVIP");
    EXPECT_EQ(existing_instance_action(0), ExistingInstanceAction::TellAlreadyRuns);
    EXPECT_EQ(existing_instance_action(1), ExistingInstanceAction::BringToFront);
}
