// Hostile and broken packages are refused with their message before any game folder changes.
#include <gtest/gtest.h>

#include "addons/addon_package.h"
#include "addons/addons_update_manager.h"
#include "game_fixture.h"
#include "zip_builder.h"

namespace {

using namespace varnel;
using namespace varnel::test;
namespace fs = std::filesystem;

struct Case {
    const char* label;
    std::function<void(std::vector<ZipMember>&, std::string& comment)> mutate;
    std::string message;
};

std::vector<Case> cases() {
    auto add = [](std::string name, std::string data = "x") {
        return [name, data](std::vector<ZipMember>& m, std::string&) { m.push_back({name, data}); };
    };
    return {
        {"path traversal", add("Corvane/../evil.lua"), "插件包包含不安全路径段: '..'"},
        {"absolute name", add("/Corvane/x.lua"),
         "插件包成员不在 Corvane/ 根目录: '/Corvane/x.lua'"},
        {"backslash", add("Corvane\\x.lua"), "插件包成员不在 Corvane/ 根目录: 'Corvane\\\\x.lua'"},
        {"drive letter", add("Corvane/C:x.lua"), "插件包包含不安全路径段: 'C:x.lua'"},
        {"reserved name", add("Corvane/con.txt"), "插件包包含 Windows 保留文件名: 'con.txt'"},
        {"reserved LPT1", add("Corvane/LPT1/a.lua"), "插件包包含 Windows 保留文件名: 'LPT1'"},
        {"trailing dot", add("Corvane/readme."), "插件包包含 Windows 歧义路径: 'readme.'"},
        {"trailing blank", add("Corvane/readme "), "插件包包含 Windows 歧义路径: 'readme '"},
        {"empty part", add("Corvane//x.lua"), "插件包包含不安全路径段: ''"},
        {"case conflict", add("Corvane/CORE0.lua"),
         "插件包包含重复或大小写冲突成员: Corvane/CORE0.lua"},
        {"file and folder of one name", add("Corvane/core0.lua/x.lua"),
         "插件包包含重复或大小写冲突成员: Corvane/core0.lua/x.lua"},
        {"folder and then a file of its name",
         [](std::vector<ZipMember>& m, std::string&) {
             m.push_back({"Corvane/Lib/a.lua", "a"});
             m.push_back({"Corvane/lib", "file"});
         },
         "插件包包含重复或大小写冲突成员: Corvane/lib"},
        {"outside top folder", add("Other/x.lua"), "插件包成员不在 Corvane/ 根目录: 'Other/x.lua'"},
        {"other top folder name", add("Corvane2/x.lua"),
         "插件包成员不在 Corvane/ 根目录: 'Corvane2/x.lua'"},
        {"symbolic link",
         [](std::vector<ZipMember>& m, std::string&) {
             ZipMember link{"Corvane/link", "/etc/passwd", false};
             link.external = 0120777u << 16;
             m.push_back(link);
         },
         "插件包不允许符号链接: Corvane/link"},
        {"traditional encryption", [](std::vector<ZipMember>& m, std::string&) { m[2].flags = 1; },
         "插件明文 ZIP 不允许传统 ZIP 加密"},
        {"archive comment", [](std::vector<ZipMember>&, std::string& c) { c = "hi"; },
         "插件明文 ZIP 不允许归档注释"},
        {"too many members",
         [](std::vector<ZipMember>& m, std::string&) {
             for (int i = 0; m.size() <= 30'000; ++i)
                 m.push_back({"Corvane/d" + std::to_string(i) + "/"});
         },
         "插件包文件数量超过限制"},
        {"ratio above 1000",
         [](std::vector<ZipMember>& m, std::string&) {
             m.push_back({"Corvane/zeros.bin", std::string(10 << 20, '\0'), true, 9});
         },
         "插件包成员压缩率超过限制: Corvane/zeros.bin"},
        {"size without compressed bytes",
         [](std::vector<ZipMember>& m, std::string&) {
             ZipMember z{"Corvane/empty.bin", "", false};
             z.declared_size = 10;
             m.push_back(z);
         },
         "插件包成员压缩率异常: Corvane/empty.bin"},
        {"total above the limit",
         [](std::vector<ZipMember>& m, std::string&) {
             // Two stored members claiming 300,000,000 bytes each at a ratio of exactly 1,000.
             for (int i = 0; i < 2; ++i) {
                 ZipMember big{"Corvane/big" + std::to_string(i), std::string(300'000, 'a'), false};
                 big.declared_size = 300'000'000;
                 m.push_back(big);
             }
         },
         "插件包解压后体积超过限制"},
        {"missing toc", [](std::vector<ZipMember>& m, std::string&) { m.erase(m.begin() + 1); },
         "插件包缺少入口文件: Corvane/Corvane.toc"},
        {"wrong toc version",
         [](std::vector<ZipMember>& m, std::string&) { m[1].data = "## Version: 1.2.4\n"; },
         "插件 TOC 版本不一致: 期望 1.3.0, 实际 1.2.4"},
        {"toc without version",
         [](std::vector<ZipMember>& m, std::string&) { m[1].data = "## Title: x\n"; },
         "插件 TOC 版本不一致: 期望 1.3.0, 实际 缺失"},
        {"not a zip", nullptr, "插件明文包不是有效 ZIP"},
        {"empty archive", [](std::vector<ZipMember>& m, std::string&) { m.clear(); },
         "插件明文 ZIP 为空"},
        {"folders only",
         [](std::vector<ZipMember>& m, std::string&) {
             m = {{"Corvane/"}, {"Corvane/Corvane.toc/"}};
         },
         "无法读取插件 TOC: "},
    };
}

TEST(AddonPackage, HostilePackagesAreRefusedAndNoGameFolderChanges) {
    TempDir tmp;
    GameFixture game({"retail", "classic"});
    game.install("retail", "Corvane", "1.2.0");
    game.install("classic", "Corvane", "1.2.0");
    const auto before = tree(game.root());
    struct TmpDirOverride {
        explicit TmpDirOverride(const fs::path& p) { setenv("TMPDIR", p.c_str(), 1); }
        ~TmpDirOverride() { unsetenv("TMPDIR"); }
    } override_tmp(tmp.path());

    addons::AddonsUpdateManager::Options options;
    options.pathTbl = &game.table;
    options.download_dir = game.temp() / "download";
    addons::AddonsUpdateManager manager(options);
    manager.update_info().push_back({"Corvane", {"https://127.0.0.1/x.zip", "1.3.0"}});

    for (const auto& c : cases()) {
        SCOPED_TRACE(c.label);
        fs::path package = game.temp() / "package.zip";
        if (c.mutate) {
            auto members = addon_members("Corvane", "1.3.0");
            std::string comment;
            c.mutate(members, comment);
            write_zip(package, members, comment);
        } else {
            write_file(package, "PK\x03\x04 this is not an archive");
        }
        try {
            manager.install_update(package, "Corvane");
            ADD_FAILURE() << "accepted";
        } catch (const addons::AddonPackageError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
        EXPECT_EQ(tree(game.root()), before);
    }
    // The private extraction folders are gone.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(AddonPackage, ValidPackageExtractsWithBomAndCrLfToc) {
    TempDir dir;
    auto members = addon_members("VarnelX", "2.0.10", 3);
    members[1].data = "\xEF\xBB\xBF## Title: VarnelX\r\n## Version:\r\n  2.0.10  \r\n";
    members.push_back({"VarnelX/Locales/", ""});
    members.push_back({"VarnelX/Locales/zhCN.lua", "L = {}"});
    write_zip(dir / "p.zip", members);
    auto out = addons::extract_validated_addon_zip(dir / "p.zip", dir / "x", "VarnelX", "2.0.10");
    EXPECT_EQ(out, dir / "x" / "VarnelX");
    EXPECT_EQ(read_file(out / "Locales" / "zhCN.lua"), "L = {}");
    EXPECT_EQ(read_file(out / "core2.lua"), "-- VarnelX 2.0.10 file 2\n");
}

TEST(AddonPackage, MemberLongerThanDeclaredIsRefused) {
    TempDir dir;
    auto members = addon_members("Corvane", "1.3.0");
    members[2].declared_size = 3;  // the stream holds more than the directory claims
    members[2].deflate = false;
    members[2].data = std::string(4000, 'q');
    members[2].declared_size = 4;
    write_zip(dir / "p.zip", members);
    EXPECT_THROW(addons::extract_validated_addon_zip(dir / "p.zip", dir / "x", "Corvane", "1.3.0"),
                 addons::AddonPackageError);
}

}  // namespace
