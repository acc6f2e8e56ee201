// varnel-tool extract, run as a program against the sample installation's files.
#include <gtest/gtest.h>

#include "sample_install/sample_install.h"
#include "support/child_process.h"
#include "sync/extract.h"
#include "sync_fixture.h"

namespace varnel::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ToolRun {
    std::optional<int> code;
    std::string out;
};

ToolRun run_tool(const test::TempDir& dir, const std::vector<std::string>& args) {
    static int runs = 0;
    fs::path out = dir / ("stdout-" + std::to_string(++runs) + ".txt");
    test::ChildProcess tool(VARNEL_TOOL_EXE, args, {}, out);
    ToolRun run{tool.wait(10s), {}};
    run.out = test::read_or_empty(out);
    return run;
}

TEST(SupportTool, ExtractPrintsWhatTheSyncWrites) {
    test::TempDir dir;
    auto install = sample::create_sample_install(dir.path());
    for (const auto& account : install.accounts) {
        fs::path source = install.saved_variables("retail", account.name);
        ToolRun run = run_tool(dir, {"extract", account.name, source.string()});
        ASSERT_EQ(run.code, 0) << account.name;
        EXPECT_EQ(run.out, account_data_text(test::read_file(source), account.name))
            << account.name;
        EXPECT_NE(run.out.find("[\"accountName\"]=\"" + account.name + "\","), std::string::npos);
    }
}

TEST(SupportTool, ErrorsAndUsage) {
    test::TempDir dir;
    EXPECT_EQ(run_tool(dir, {"extract", "A", (dir / "missing.lua").string()}).code, 1);
    test::write_file(dir / "bad.lua", "\xff\xfe");
    EXPECT_EQ(run_tool(dir, {"extract", "A", (dir / "bad.lua").string()}).code, 1);
    EXPECT_EQ(run_tool(dir, {"extract", "A"}).code, 2);
    EXPECT_EQ(run_tool(dir, {"unknown", "A", "B"}).code, 2);
    test::write_file(dir / "none.lua", "x = 1\r\n");
    ToolRun none = run_tool(dir, {"extract", "A", (dir / "none.lua").string()});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "if not _CorvaneDB then return end\n");
}

}  // namespace
}  // namespace varnel::sync
