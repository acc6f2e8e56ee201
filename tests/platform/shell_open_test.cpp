// Opening folders, files and web addresses: the target reaches the desktop's opener as one
// argument, whatever characters it holds, and nothing but http(s) addresses is ever opened.

#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "support/recorded_opener.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel::platform;
using varnel::test::RecordedOpener;
using varnel::test::ScopedEnv;
using varnel::test::TempDir;

TEST(ShellOpen, RefusesAnythingButWebAddressesAndMissingTargets) {
    const char* refused[] = {"",
                             "file:///etc/passwd",
                             "javascript:alert(1)",
                             "https://",
                             "ftp://example.org/",
                             "https://example.org/a b",
                             "https://example.org/\n--new-window",
                             "--help",
                             "/usr/bin/true"};
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        std::error_code ec;
        open_url(url, ec);
        EXPECT_EQ(ec, std::make_error_code(std::errc::invalid_argument));
    }
    TempDir dir;
    std::error_code ec;
    open_path(dir / "not here", ec);
    EXPECT_TRUE(ec);
}

#ifndef _WIN32

TEST(ShellOpen, TheTargetReachesTheOpenerAsOneArgument) {
    RecordedOpener opener;
    ScopedEnv env(opener.env());
    TempDir dir;
    const char* folders[] = {"Varnel Updater 插件", "a;b && echo $(id) `x` 'q' \"d\"", "-rf"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        fs::path target = dir.path() / path_from_utf8(folder);
        fs::create_directories(target);
        std::error_code ec;
        open_path(target, ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(opener.take(), RecordedOpener::opened(path_text(target)));
    }
    std::error_code ec;
    open_url("https://example.org/manual?q=插件&x=$(id)", ec);
    ASSERT_FALSE(ec);
    EXPECT_EQ(opener.take(), RecordedOpener::opened("https://example.org/manual?q=插件&x=$(id)"));
}

TEST(ShellOpen, NoOpenerIsAnError) {
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    TempDir dir;
    std::error_code ec;
    open_path(dir.path(), ec);
    EXPECT_TRUE(ec);
}

#endif

}  // namespace
