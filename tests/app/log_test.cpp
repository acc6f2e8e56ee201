#include "app/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "app/exception_text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using varnel::log::Level;
using varnel::log::Logger;
using varnel::test::read_file;
using varnel::test::TempDir;

const std::regex kRecord(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - (INFO|WARNING|ERROR|CRITICAL) - (.*))");

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Log, CaptureSeesRecordsWithLevelNames) {
    varnel::log::Capture capture;
    varnel::log::info("同步 {} 完成", "账号");
    varnel::log::setup_logging().exception("失败", std::runtime_error("boom"));
    EXPECT_EQ(capture.text(), "INFO - 同步 账号 完成\nERROR - 失败\n");
}

TEST(Log, RecordLayoutAndStackLines) {
    TempDir dir;
    Logger logger;
    logger.set_stderr(false);
    logger.attach_file(dir / "logs");  // created when missing
    logger.info("开始");
    logger.warning("w");
    logger.error("e");
    logger.critical("c");
    try {
        try {
            throw std::runtime_error("inner");
        } catch (...) {
            std::throw_with_nested(std::logic_error("outer"));
        }
    } catch (const std::exception& e) {
        logger.exception("更新失败", e);
    }
    auto lines = lines_of(read_file(dir / "logs" / "app.log"));
    ASSERT_EQ(lines.size(), 7u) << read_file(dir / "logs" / "app.log");
    const char* expected[][2] = {{"INFO", "开始"},
                                 {"WARNING", "w"},
                                 {"ERROR", "e"},
                                 {"CRITICAL", "c"},
                                 {"ERROR", "更新失败"}};
    for (int i = 0; i < 5; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, kRecord)) << lines[i];
        EXPECT_EQ(m[1], expected[i][0]);
        EXPECT_EQ(m[2], expected[i][1]);
    }
    EXPECT_TRUE(lines[5].starts_with("Traceback: ")) << lines[5];
    EXPECT_NE(lines[5].find("std::logic_error: outer"), std::string::npos) << lines[5];
    EXPECT_TRUE(lines[6].starts_with("Caused by ")) << lines[6];
    EXPECT_NE(lines[6].find("std::runtime_error: inner"), std::string::npos) << lines[6];
}

namespace sample {
struct PackageRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace sample

// Both logs describe exceptions with this one text: readable type names, nested causes in order.
TEST(ExceptionText, TypesAreReadableAndCausesFollowInOrder) {
    const auto nested = [](auto outer, auto inner) {
        try {
            try {
                throw inner;
            } catch (...) {
                std::throw_with_nested(outer);
            }
        } catch (...) {
            return std::current_exception();
        }
    };
    const auto plain = [](auto thrown) { return std::make_exception_ptr(thrown); };
    const struct {
        const char* what;
        std::exception_ptr e;
        std::string text;
    } cases[] = {
        {"standard", plain(std::runtime_error("磁盘已满")),
         "Traceback: std::runtime_error: 磁盘已满"},
        {"own type", plain(sample::PackageRefused("包无效")),
         "Traceback: (anonymous namespace)::sample::PackageRefused: 包无效"},
        {"nested", nested(std::logic_error("outer"), std::runtime_error("inner")),
         "Traceback: std::logic_error: outer\nCaused by std::runtime_error: inner"},
        {"nested, cause of another kind", nested(std::logic_error("outer"), 42),
         "Traceback: std::logic_error: outer\nCaused by unknown exception"},
        {"not a std::exception", plain(42), "Traceback: unknown exception"},
        {"none", std::exception_ptr(), "Traceback: unknown exception"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(varnel::log::exception_text(c.e), c.text) << c.what;
    }
}

TEST(Log, AppendsToAnExistingLog) {
    TempDir dir;
    varnel::test::write_file(dir / "logs" / "app.log", "earlier\n");
    Logger logger;
    logger.set_stderr(false);
    logger.attach_file(dir / "logs");
    logger.info("later");
    auto lines = lines_of(read_file(dir / "logs" / "app.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_TRUE(lines[1].ends_with(" - INFO - later"));
}

// Records numbered 0..n-1 from several threads; after rotation the kept files, oldest
// first, hold whole records only, each file within the limit, and no fourth old file.
TEST(Log, RotationKeepsThreeOldFilesOfWholeRecords) {
    TempDir dir;
    Logger logger;
    logger.set_stderr(false);
    logger.attach_file(dir / "logs");
    const std::string padding(1000, 'x');
    constexpr int kThreads = 4, kPerThread = 1500;  // about 6 MB: several rollovers
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                logger.info(fmt::format("t{} n{:05} 记录 {}", t, i, padding));
        });
    }
    for (auto& th : threads) th.join();
    // One closing record per thread: the newest records are always kept, whichever thread the
    // scheduler let finish first.
    for (int t = 0; t < kThreads; ++t)
        logger.info(fmt::format("t{} n{:05} 记录 {}", t, kPerThread, padding));

    const fs::path logs = dir / "logs";
    EXPECT_FALSE(fs::exists(logs / "app.log.4"));
    std::vector<int> last(kThreads, -1);
    std::size_t records = 0;
    for (const char* name : {"app.log.3", "app.log.2", "app.log.1", "app.log"}) {
        ASSERT_TRUE(fs::exists(logs / name)) << name;
        EXPECT_LE(fs::file_size(logs / name), Logger::kMaxBytes) << name;
        if (std::string_view(name) != "app.log") {  // old files were full when rolled over
            EXPECT_GT(fs::file_size(logs / name), Logger::kMaxBytes - 2000) << name;
        }
        std::string text = read_file(logs / name);
        ASSERT_EQ(text.back(), '\n') << name;
        for (const auto& line : lines_of(text)) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, kRecord)) << name << ": " << line.substr(0, 80);
            int thread = 0, number = 0;
            ASSERT_EQ(std::sscanf(m[2].str().c_str(), "t%d n%d", &thread, &number), 2);
            EXPECT_TRUE(m[2].str().ends_with(padding));
            // Newer files hold later records: each thread's numbers keep rising across files.
            EXPECT_GT(number, last[thread]) << name;
            last[thread] = number;
            ++records;
        }
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(last[t], kPerThread);
    EXPECT_LT(records, static_cast<std::size_t>(kThreads * kPerThread));  // the oldest were dropped
}

TEST(Log, OversizedRecordGoesWholeIntoAFreshFile) {
    TempDir dir;
    Logger logger;
    logger.set_stderr(false);
    logger.attach_file(dir / "logs");
    logger.info("small");
    logger.info(std::string(Logger::kMaxBytes + 10, 'y'));
    EXPECT_TRUE(lines_of(read_file(dir / "logs" / "app.log.1"))[0].ends_with(" - INFO - small"));
    EXPECT_GT(fs::file_size(dir / "logs" / "app.log"), Logger::kMaxBytes);
    logger.info("after");
    EXPECT_EQ(lines_of(read_file(dir / "logs" / "app.log")).size(), 1u);
    EXPECT_EQ(lines_of(read_file(dir / "logs" / "app.log.2"))[0].substr(22), "INFO - small");
}

TEST(Log, UnusableLogFolderLogsToStandardErrorOnly) {
    TempDir dir;
    varnel::test::write_file(dir / "logs", "a file where the folder should be");
    Logger logger;
    logger.attach_file(dir / "logs");
    testing::internal::CaptureStderr();
    logger.info("仍在运行");
    logger.exception("失败", std::make_exception_ptr(std::runtime_error("boom")));
    std::string err = testing::internal::GetCapturedStderr();
    auto lines = lines_of(err);
    ASSERT_EQ(lines.size(), 3u) << err;
    EXPECT_TRUE(std::regex_match(lines[0], kRecord));
    EXPECT_TRUE(lines[0].ends_with(" - INFO - 仍在运行"));
    EXPECT_TRUE(lines[1].ends_with(" - ERROR - 失败"));
    EXPECT_EQ(read_file(dir / "logs"), "a file where the folder should be");
}

}  // namespace
