#include "updater/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using varnel::updater::parse_arguments;

TEST(UpdaterCommandLine, AllFiveOptionsParseInAnyOrderAndWithEquals) {
    std::string error;
    auto args = parse_arguments({"--log", "/l/u.log", "--pid", "123", "--source=/s/VarnelUpdater",
                                 "--target", "/t", "--restart", "/t/VarnelUpdater"},
                                error);
    ASSERT_TRUE(args) << error;
    EXPECT_EQ(args->pid, 123);
    EXPECT_EQ(args->source, "/s/VarnelUpdater");
    EXPECT_EQ(args->target, "/t");
    EXPECT_EQ(args->restart, "/t/VarnelUpdater");
    EXPECT_EQ(args->log, "/l/u.log");
}

TEST(UpdaterCommandLine, RefusesEveryMalformedLine) {
    const std::vector<std::string> full = {"--pid", "1",         "--source", "/s",    "--target",
                                           "/t",    "--restart", "/r",       "--log", "/l"};
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    std::vector<Case> cases = {
        {"nothing", {}},
        {"missing --log", {full.begin(), full.end() - 2}},
        {"value missing at the end", {full.begin(), full.end() - 1}},
        {"pid not a number",
         {"--pid", "12a", "--source", "/s", "--target", "/t", "--restart", "/r", "--log", "/l"}},
        {"pid negative",
         {"--pid", "-4", "--source", "/s", "--target", "/t", "--restart", "/r", "--log", "/l"}},
        {"pid zero",
         {"--pid", "0", "--source", "/s", "--target", "/t", "--restart", "/r", "--log", "/l"}},
        {"empty value",
         {"--pid", "1", "--source", "", "--target", "/t", "--restart", "/r", "--log", "/l"}},
        {"unknown option",
         {"--pid", "1", "--source", "/s", "--target", "/t", "--restart", "/r", "--log", "/l",
          "--force", "1"}},
        {"repeated option",
         {"--pid", "1", "--pid", "2", "--source", "/s", "--target", "/t", "--restart", "/r",
          "--log", "/l"}},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_arguments(c.args, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}
