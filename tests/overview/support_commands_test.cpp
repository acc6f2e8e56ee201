// The overview's support-tool commands on real files: the reader's dump and a scan of the
// sample game installation.
#include "overview/support_commands.h"

#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sample_install/sample_install.h"
#include "support/temp_dir.h"

namespace varnel::overview {
namespace {

using varnel::test::TempDir;
using varnel::test::write_file;

struct Output {
    int code;
    std::string out;
};

Output run(std::vector<std::string> args) {
    args.insert(args.begin(), "varnel-tool");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int code = support_command(args, out, err);
    std::rewind(out);
    std::string text;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    std::fclose(out);
    std::fclose(err);
    return {code, text};
}

TEST(SupportCommands, LuaDumpPrintsValuesOrTheMessage) {
    TempDir dir;
    write_file(dir / "good.lua",
               "\xEF\xBB\xBF"
               "Corvane = {a = 1.5, 'x', {true}, b = 0.1}");
    write_file(dir / "cut.lua", "Corvane = {");
    write_file(dir / "bytes.lua", "Corvane = {'\xC3'}");
    const auto good = run({"lua-dump", (dir / "good.lua").string()});
    EXPECT_EQ(good.code, 0);
    // Positional values first, then the other keys as first given.
    EXPECT_EQ(good.out, "[[1,\"x\"],[2,[[1,true]]],[\"a\",1.5],[\"b\",0.10000000000000001]]\n");
    EXPECT_EQ(run({"lua-dump", "--stats", (dir / "good.lua").string()}).out,
              "{\"depth\":2,\"values\":6}\n");
    const auto cut = run({"lua-dump", (dir / "cut.lua").string()});
    EXPECT_EQ(cut.code, 1);
    EXPECT_EQ(cut.out, "存档尚未写完\n");
    EXPECT_EQ(run({"lua-dump", (dir / "bytes.lua").string()}).code, 1);
    EXPECT_EQ(run({"lua-dump"}).code, 2);
    EXPECT_EQ(run({"extract", "x", "y"}).code, -1) << "other commands are not ours";
}

TEST(SupportCommands, CharactersOfTheSampleInstallation) {
    TempDir dir;
    const sample::SampleInstall install = sample::create_sample_install(dir.path());
    const auto wtf = install.saved_variables("titan", install.accounts[0].name)
                         .parent_path()
                         .parent_path()
                         .parent_path();
    const auto result = run({"characters", wtf.string(), "titan"});
    ASSERT_EQ(result.code, 0);
    std::size_t expected = 0;
    for (const auto& account : install.accounts) expected += account.characters.size();
    std::size_t lines = 0;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line); ++lines) {
        const auto j = nlohmann::json::parse(line);
        ASSERT_FALSE(j.contains("problem")) << line;
        EXPECT_EQ(j.at("version"), "titan");
        const std::string name = j.at("name");
        EXPECT_EQ(j.at("name_cell").get<std::string>().rfind(name + " · ", 0), 0u) << line;
        EXPECT_FALSE(j.at("gold_cell").get<std::string>().empty());
    }
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace varnel::overview
