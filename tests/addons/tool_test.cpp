// varnel-tool check-addon-zip, run as a program on packages made by the test.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "support/temp_dir.h"
#include "zip_builder.h"

namespace {

using namespace varnel::test;

std::pair<int, std::string> run(const std::string& args) {
    std::string command = std::string("'") + VARNEL_TOOL + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 1024> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(SupportTool, CheckAddonZipAcceptsAValidPackageAndRefusesAHostileOne) {
    TempDir dir;
    write_zip(dir / "ok.zip", addon_members("VarnelX", "1.4.2", 3));
    EXPECT_EQ(run("check-addon-zip VarnelX 1.4.2 '" + (dir / "ok.zip").string() + "'"),
              std::make_pair(0, std::string("OK 4\n")));
    EXPECT_EQ(run("check-addon-zip VarnelX 1.4.3 '" + (dir / "ok.zip").string() + "'"),
              std::make_pair(1, std::string("插件 TOC 版本不一致: 期望 1.4.3, 实际 1.4.2\n")));
    auto members = addon_members("VarnelX", "1.4.2");
    members.push_back({"VarnelX/../../escape.lua", "x"});
    write_zip(dir / "bad.zip", members);
    EXPECT_EQ(run("check-addon-zip VarnelX 1.4.2 '" + (dir / "bad.zip").string() + "'"),
              std::make_pair(1, std::string("插件包包含不安全路径段: '..'\n")));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.lua"));
}

}  // namespace
