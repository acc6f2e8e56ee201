#include "app/log.h"

#include <gtest/gtest.h>

TEST(Log, CaptureSeesRecordsWithLevelNames) {
    varnel::log::Capture capture;
    varnel::log::info("同步 {} 完成", "账号");
    varnel::log::setup_logging().exception("失败", std::runtime_error("boom"));
    EXPECT_EQ(capture.text(), "INFO - 同步 账号 完成\nERROR - 失败\n");
}
