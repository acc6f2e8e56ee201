// Opening folders, files and web addresses: the target reaches the desktop's opener as one
// argument, whatever characters it holds, and nothing but http(s) addresses is ever opened.

#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel::platform;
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

class ScopedVar {
  public:
    ScopedVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// A recording opener first in PATH: it writes its arguments, one a line, then "end".
struct RecordedOpener {
    TempDir dir;
    fs::path record = dir / "opened.txt";
    std::optional<ScopedVar> path;
    std::optional<ScopedVar> record_var;

    RecordedOpener() {
        fs::create_directories(dir / "bin");
        varnel::test::write_file(dir / "bin" / "xdg-open",
                                 "#!/bin/sh\n"
                                 "{ printf 'argc=%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' "
                                 "\"$a\"; done; echo end; } > \"$VARNEL_OPEN_RECORD.tmp\"\n"
                                 "mv \"$VARNEL_OPEN_RECORD.tmp\" \"$VARNEL_OPEN_RECORD\"\n");
        fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
        const char* old = std::getenv("PATH");
        path.emplace("PATH", (dir / "bin").string() + ":" + (old ? old : "/usr/bin:/bin"));
        record_var.emplace("VARNEL_OPEN_RECORD", record.string());
    }
    // What the opener received; waits for the detached opener to finish writing.
    std::string take() {
        for (int i = 0; i < 500 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!fs::exists(record)) return "(the opener never ran)";
        auto text = varnel::test::read_file(record);
        fs::remove(record);
        return text;
    }
};

TEST(ShellOpen, TheTargetReachesTheOpenerAsOneArgument) {
    RecordedOpener opener;
    TempDir dir;
    const char* folders[] = {"Varnel Updater 插件", "a;b && echo $(id) `x` 'q' \"d\"", "-rf"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        fs::path target = dir.path() / path_from_utf8(folder);
        fs::create_directories(target);
        std::error_code ec;
        open_path(target, ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(opener.take(), "argc=1\n" + path_text(target) + "\nend\n");
    }
    std::error_code ec;
    open_url("https://example.org/manual?q=插件&x=$(id)", ec);
    ASSERT_FALSE(ec);
    EXPECT_EQ(opener.take(), "argc=1\nhttps://example.org/manual?q=插件&x=$(id)\nend\n");
}

TEST(ShellOpen, NoOpenerIsAnError) {
    TempDir empty;
    ScopedVar path("PATH", empty.path().string());
    TempDir dir;
    std::error_code ec;
    open_path(dir.path(), ec);
    EXPECT_TRUE(ec);
}

#endif

}  // namespace
