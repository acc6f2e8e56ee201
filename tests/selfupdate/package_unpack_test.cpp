#include "selfupdate/package_unpack.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "addons/zip_builder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using varnel::selfupdate::extract_package;
using varnel::test::read_file;
using varnel::test::TempDir;

namespace {

struct Member {
    std::string name;
    std::string content;
    unsigned mode = 0;  // Unix mode bits to record, 0 for none
};

void write_zip(const fs::path& file, const std::vector<Member>& members) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& m : members) {
        zip_int64_t index;
        if (m.name.ends_with("/")) {
            index = zip_dir_add(z, m.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = zip_source_buffer(z, m.content.data(), m.content.size(), 0);
            index = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        }
        ASSERT_GE(index, 0) << m.name;
        if (m.mode) {
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(m.mode) << 16);
        }
    }
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

TEST(PackageUnpack, ExtractsTreeAndKeepsTheExecuteRight) {
    TempDir dir;
    write_zip(dir / "p.zip", {{"VarnelUpdater/", ""},
                              {"VarnelUpdater/VarnelUpdater", "program", 0100755},
                              {"VarnelUpdater/_internal/updater/updater", "updater", 0100755},
                              {"VarnelUpdater/_internal/icon/icon.ico", "icon", 0100644},
                              {"VarnelUpdater/说明.txt", "中文"}});
    varnel::test::write_file(dir / "out" / "stale.txt", "from before");
    EXPECT_EQ(extract_package(dir / "p.zip", dir / "out"), 4u);
    EXPECT_FALSE(fs::exists(dir / "out" / "stale.txt"));
    EXPECT_EQ(read_file(dir / "out" / "VarnelUpdater" / "_internal" / "updater" / "updater"),
              "updater");
    EXPECT_EQ(read_file(dir / "out" / "VarnelUpdater" / "说明.txt"), "中文");
    auto perms = fs::status(dir / "out" / "VarnelUpdater" / "VarnelUpdater").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    auto icon = fs::status(dir / "out" / "VarnelUpdater" / "_internal" / "icon" / "icon.ico");
    EXPECT_EQ(icon.permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(PackageUnpack, MembersThatWouldLeaveTheFolderAreSkipped) {
    TempDir dir;
    write_zip(dir / "p.zip", {{"/etc/evil", "x"},
                              {"../outside.txt", "x"},
                              {"VarnelUpdater/../../outside2.txt", "x"},
                              {"VarnelUpdater\\..\\..\\outside3.txt", "x"},
                              {"C:/Windows/evil.dll", "x"},
                              {"c:evil.txt", "x"},
                              {"VarnelUpdater/ok..name.txt", "kept"}});
    EXPECT_EQ(extract_package(dir / "p.zip", dir / "out"), 1u);
    EXPECT_EQ(read_file(dir / "out" / "VarnelUpdater" / "ok..name.txt"), "kept");
    for (const char* name : {"outside.txt", "outside2.txt", "outside3.txt", "evil.txt"}) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(dir / "out"))
        top.push_back(e.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"VarnelUpdater"});
}

// A member that holds more than it declares is never written out past its declared size.
TEST(PackageUnpack, MemberLongerThanDeclaredIsRefusedAsDamaged) {
    TempDir dir;
    varnel::test::ZipMember lying("VarnelUpdater/_internal/big.bin", std::string(64 * 1024, 'x'));
    lying.declared_size = 10;
    varnel::test::write_zip(dir / "p.zip", {{"VarnelUpdater/VarnelUpdater", "program"}, lying});
    try {
        extract_package(dir / "p.zip", dir / "out");
        ADD_FAILURE() << "a lying member was unpacked";
    } catch (const varnel::selfupdate::UnpackError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "更新包成员 VarnelUpdater/_internal/big.bin 已损坏: 长度与声明不符");
    }
    std::error_code ec;
    EXPECT_LE(fs::file_size(dir / "out" / "VarnelUpdater" / "_internal" / "big.bin", ec), 10u);
}

TEST(PackageUnpack, DamagedArchiveIsAnError) {
    TempDir dir;
    varnel::test::write_file(dir / "p.zip", "PK\x03\x04 not really a zip");
    EXPECT_THROW(extract_package(dir / "p.zip", dir / "out"), varnel::selfupdate::UnpackError);
}
