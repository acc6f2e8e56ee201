#include "updater/file_retry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "support/temp_dir.h"
#include "updater_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::test::TempDir;
using varnel::updater::retry_file_operation;
using varnel::updater::RetryPolicy;
using varnel::updater::UpdaterLog;

namespace {

// A rename that the "scanner" holds for `held` after the first try.
struct HeldRename {
    fs::path from, to;
    std::chrono::steady_clock::time_point released;
    int tries = 0;
    void operator()() {
        ++tries;
        if (std::chrono::steady_clock::now() < released) {
            throw fs::filesystem_error("held", from, to, varnel::test::file_in_use_error());
        }
        fs::rename(from, to);
    }
};

}  // namespace

TEST(RetryFileOperation, BusyFileIsRetriedWithGrowingPausesUntilItIsFree) {
    TempDir dir;
    varnel::test::write_file(dir / "a", "x");
    UpdaterLog log(dir / "u.log");
    HeldRename rename{dir / "a", dir / "b", std::chrono::steady_clock::now() + 1200ms};
    retry_file_operation(log, "a -> b", std::ref(rename));
    EXPECT_TRUE(fs::exists(dir / "b"));
    EXPECT_GE(rename.tries, 5);
    const std::string text = varnel::test::read_file(dir / "u.log");
    // 0.1, 0.17, 0.289, 0.4913 ... shown with one decimal.
    for (const char* pause : {"0.1 秒后重试", "0.2 秒后重试", "0.3 秒后重试", "0.5 秒后重试"}) {
        EXPECT_NE(
            text.find(std::string("[WARNING] 文件暂时被占用，") + pause + ": a -> b (WinError 32)"),
            std::string::npos)
            << pause << "\n"
            << text;
    }
    EXPECT_EQ(text.find("文件操作失败"), std::string::npos);
}

TEST(RetryFileOperation, PauseNeverExceedsOneSecondAndDeadlineEndsTheRetries) {
    TempDir dir;
    varnel::test::write_file(dir / "a", "x");
    UpdaterLog log(dir / "u.log");
    HeldRename rename{dir / "a", dir / "b", std::chrono::steady_clock::now() + 1h};
    RetryPolicy policy;
    policy.timeout = 3500ms;
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(retry_file_operation(log, "a -> b", std::ref(rename), policy),
                 fs::filesystem_error);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 3500ms);
    EXPECT_LT(took, 5000ms);
    EXPECT_TRUE(fs::exists(dir / "a"));
    const std::string text = varnel::test::read_file(dir / "u.log");
    EXPECT_NE(text.find("1.0 秒后重试"), std::string::npos) << text;
    EXPECT_EQ(text.find("1.1 秒后重试"), std::string::npos) << text;
    EXPECT_NE(text.find("[ERROR] 文件操作失败: a -> b\nTraceback:"), std::string::npos) << text;
}

TEST(RetryFileOperation, OtherErrorsFailAtOnce) {
    TempDir dir;
    UpdaterLog log(dir / "u.log");
    int tries = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(retry_file_operation(log, "missing -> b",
                                      [&] {
                                          ++tries;
                                          fs::rename(dir / "missing", dir / "b");
                                      }),
                 fs::filesystem_error);
    EXPECT_EQ(tries, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_NE(varnel::test::read_file(dir / "u.log").find("[ERROR] 文件操作失败: missing -> b"),
              std::string::npos);
}

#ifdef _WIN32
TEST(RetryFileOperation, WindowsErrorsThatMeanInUseAreRetriedWithTheirCodes) {
    using varnel::updater::retryable_windows_error;
    for (int code : {5, 32, 33})  // access denied, sharing violation, lock violation
        EXPECT_EQ(retryable_windows_error({code, std::system_category()}), code);
    for (int code : {2, 3, 112})  // file not found, path not found, disk full
        EXPECT_FALSE(retryable_windows_error({code, std::system_category()})) << code;
    // The C runtime's numbers are no Windows codes.
    EXPECT_FALSE(retryable_windows_error(std::make_error_code(std::errc::permission_denied)));
}
#else
TEST(RetryFileOperation, LinuxErrorsThatMeanInUseMapToTheirWindowsCodes) {
    using varnel::updater::retryable_windows_error;
    EXPECT_EQ(retryable_windows_error(std::make_error_code(std::errc::device_or_resource_busy)),
              32);
    EXPECT_EQ(retryable_windows_error(std::make_error_code(std::errc::text_file_busy)), 32);
    EXPECT_EQ(
        retryable_windows_error(std::make_error_code(std::errc::resource_unavailable_try_again)),
        33);
    EXPECT_FALSE(retryable_windows_error(std::make_error_code(std::errc::permission_denied)));
    EXPECT_FALSE(
        retryable_windows_error(std::make_error_code(std::errc::no_such_file_or_directory)));
    EXPECT_FALSE(retryable_windows_error(std::make_error_code(std::errc::no_space_on_device)));
}
#endif
