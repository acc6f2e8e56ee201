#include "updater/updater_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "support/temp_dir.h"

using varnel::test::read_file;
using varnel::test::TempDir;

TEST(UpdaterLog, RecordsCarryMillisecondsAndLevelInBracketsAndAppend) {
    TempDir dir;
    auto file = dir / "nested" / "logs" / "update.log";
    varnel::test::write_file(file, "earlier run\n");
    {
        varnel::updater::UpdaterLog log(file);
        log.info("更新安装完成");
        log.warning("PID={}", 42);
        try {
            throw std::runtime_error("磁盘已满");
        } catch (...) {
            log.exception("ERROR", "更新失败", std::current_exception());
        }
    }
    const std::string text = read_file(file);
    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3})";
    std::regex expected("earlier run\n" + stamp + R"( \[INFO\] 更新安装完成
)" + stamp + R"( \[WARNING\] PID=42
)" + stamp + R"( \[ERROR\] 更新失败
Traceback: std::runtime_error: 磁盘已满
)");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(UpdaterLog, UnopenableFileThrows) {
    TempDir dir;
    varnel::test::write_file(dir / "blocker", "a file, not a folder");
    EXPECT_THROW(varnel::updater::UpdaterLog(dir / "blocker" / "update.log"), std::exception);
}
