// The backup archive: what it holds (read back by Python's zipfile, a separate reader) and the
// validation of hostile archives on extraction.

#include <gtest/gtest.h>

#include <filesystem>

#include "cloud/archive.h"
#include "cloud/cloud_error.h"
#include "cloud_test_util.h"
#include "support/temp_dir.h"

namespace varnel::cloud {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::TempDir;
using test::write_file;
using testing::manifest;
using testing::manifest_item;
using testing::Members;
using testing::write_zip;

TEST(CloudArchive, HoldsTheManifestThenTheFilesAndExtractsBack) {
    TempDir dir;
    const fs::path snap = dir / "20240101_120000";
    const std::string corvane(300000, 'c');
    write_file(snap / "retail" / "ABC#1" / "Corvane.lua", corvane);
    write_file(snap / "retail" / "ABC#1" / "VarnelX.lua", "varnelx");
    write_file(snap / "en_classic" / "账号" / "Corvane.lua", "老账号");
    write_file(snap / "retail" / "ABC#1" / "Other.lua", "skipped");
    write_file(snap / "bogus" / "A" / "Corvane.lua", "skipped");
    const fs::path archive = dir / "backup.zip";
    create_backup_archive(snap, archive, "2.7.0");
    EXPECT_FALSE(fs::exists(dir / "backup.zip.tmp"));
    EXPECT_LT(fs::file_size(archive), 10000u);  // compressed

    TempDir work;
    ASSERT_EQ(testing::run_python(work, R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
infos = z.infolist()
names = [i.filename for i in infos]
assert names == ["manifest.json", "data/en_classic/账号/Corvane.lua",
                 "data/retail/ABC#1/VarnelX.lua", "data/retail/ABC#1/Corvane.lua"], names
assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in infos)
assert infos[1].flag_bits & 0x800, "UTF-8 name flag"
assert not any(i.flag_bits & 1 for i in infos)
raw = z.read("manifest.json").decode("utf-8")
m = json.loads(raw, object_pairs_hook=list)
assert [k for k, _ in m] == ["format", "format_version", "created_at", "updater_version", "files"]
assert ", " not in raw and '": ' not in raw and "账号" in raw, raw
m = json.loads(raw)
assert m["format"] == "VarnelUpdaterCloudBackup" and m["updater_version"] == "2.7.0"
f = m["files"][0]
assert list(f) == ["path", "wow_type", "account", "size", "sha256"]
assert f == {"path": "data/en_classic/账号/Corvane.lua", "wow_type": "en_classic",
             "account": "账号", "size": 9,
             "sha256": sys.argv[2]}, f
)",
                                  {archive.string(), sha256_hex("老账号")}),
              0);

    const auto files = extract_validated_archive(archive, dir / "staging");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].wow_type, "en_classic");
    EXPECT_EQ(files[0].account, "账号");
    EXPECT_EQ(read_file(files[0].path), "老账号");
    EXPECT_EQ(files[2].path, dir / "staging" / "retail" / "ABC#1" / "Corvane.lua");
    EXPECT_EQ(read_file(files[2].path), corvane);
}

TEST(CloudArchive, EmptySnapshotMakesNoArchive) {
    TempDir dir;
    write_file(dir / "snap" / "retail" / "A" / "notes.txt", "x");
    try {
        create_backup_archive(dir / "snap", dir / "a.zip", "2.7.0");
        FAIL();
    } catch (const CloudBackupError& e) {
        EXPECT_STREQ(e.what(), "本地快照中没有可上传的配置文件");
    }
    EXPECT_FALSE(fs::exists(dir / "a.zip"));
    EXPECT_FALSE(fs::exists(dir / "a.zip.tmp"));
}

struct HostileCase {
    const char* name;
    std::function<Members()> members;
    const char* message;
};

const std::string kBody = "CorvaneDB = {}";

Members good_with(const json& files, Members data) {
    data.insert(data.begin(), {"manifest.json", manifest(files).dump()});
    return data;
}

TEST(CloudArchive, HostileArchivesAreRefusedWithTheirMessage) {
    const json item = manifest_item("retail", "A", "Corvane.lua", kBody);
    const std::string path = item["path"];
    auto with = [&](const char* key, json value) {
        json changed = item;
        changed[key] = std::move(value);
        return changed;
    };
    std::string upper = item["sha256"];
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<HostileCase> cases = {
        {"no manifest",
         [&] {
             return Members{{path, kBody}};
         },
         "云端备份缺少版本清单"},
        {"manifest no JSON",
         [&] {
             return Members{{"manifest.json", "{oops"}};
         },
         "云端备份清单无效"},
        {"manifest no UTF-8",
         [&] {
             return Members{{"manifest.json", "{\"a\":\"\xff\"}"}};
         },
         "云端备份清单无效"},
        {"format version 2",
         [&] {
             json m = manifest(json::array({item}));
             m["format_version"] = 2;
             return Members{{"manifest.json", m.dump()}, {path, kBody}};
         },
         "不支持的云端备份格式"},
        {"files no list",
         [&] {
             json m = manifest(json::array());
             m["files"] = json::object();
             return Members{{"manifest.json", m.dump()}};
         },
         "不支持的云端备份格式"},
        {"item no object", [&] { return good_with(json::array({"x"}), {}); }, "云端备份清单无效"},
        {"member under another name",
         [&] {
             return good_with(json::array({item}), {{"data/retail/B/Corvane.lua", kBody}});
         },
         "云端备份缺少清单中的配置文件"},
        {"extra member",
         [&] {
             return good_with(json::array({item}), {{path, kBody}, {"data/readme.txt", "x"}});
         },
         "云端备份包含清单之外的文件"},
        {"same size other content",
         [&] {
             return good_with(json::array({item}), {{path, std::string(kBody.size(), 'z')}});
         },
         "云端备份内部文件校验失败"},
        {"upper-case digest",
         [&] {
             return good_with(json::array({with("sha256", upper)}), {{path, kBody}});
         },
         "云端备份包含不安全的文件路径或清单项"},
        {"account ..",
         [&] {
             return good_with(json::array({manifest_item("retail", "..", "Corvane.lua", kBody)}),
                              {{"data/retail/../Corvane.lua", kBody}});
         },
         "云端备份包含不安全的文件路径或清单项"},
        {"flavour not allowed",
         [&] {
             return good_with(json::array({manifest_item("wotlk", "A", "Corvane.lua", kBody)}),
                              {{"data/wotlk/A/Corvane.lua", kBody}});
         },
         "云端备份包含不安全的文件路径或清单项"},
        {"path not built from its own fields",
         [&] {
             return good_with(json::array({with("account", "B")}), {{path, kBody}});
         },
         "云端备份包含不安全的文件路径或清单项"},
        {"listed twice",
         [&] {
             return good_with(json::array({item, item}), {{path, kBody}});
         },
         "云端备份包含不安全的文件路径或清单项"},
        {"negative size",
         [&] {
             return good_with(json::array({with("size", -1)}), {{path, kBody}});
         },
         "服务器返回的配置文件大小无效"},
        {"declared size differs",
         [&] {
             return good_with(json::array({with("size", kBody.size() + 1)}), {{path, kBody}});
         },
         "云端备份中的配置文件属性无效"},
        {"folder member",
         [&] {
             json folder = manifest_item("retail", "A", "Corvane.lua", "");
             return good_with(json::array({folder}), {{path + "/", ""}});
         },
         "云端备份缺少清单中的配置文件"},
        {"too many members",
         [&] {
             Members m = good_with(json::array(), {});
             for (int i = 0; i < 512; ++i) m.push_back({"x" + std::to_string(i), ""});
             return m;
         },
         "云端备份包含过多或重复文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_zip(dir / "a.zip", c.members());
        try {
            extract_validated_archive(dir / "a.zip", dir / "staging");
            ADD_FAILURE() << "accepted";
        } catch (const CloudBackupError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(CloudArchive, SizeGivenAsTextIsAcceptedAndNonZipPassesTheReaderError) {
    TempDir dir;
    json item = manifest_item("titan", "A", "VarnelX.lua", kBody);
    item["size"] = std::to_string(kBody.size());
    write_zip(dir / "a.zip", good_with(json::array({item}), {{item["path"], kBody}}));
    EXPECT_EQ(extract_validated_archive(dir / "a.zip", dir / "s").size(), 1u);

    write_file(dir / "b.zip", "not a zip at all");
    try {
        extract_validated_archive(dir / "b.zip", dir / "s2");
        FAIL();
    } catch (const CloudBackupError&) {
        FAIL() << "the reader's own error was replaced";
    } catch (const std::runtime_error&) {
    }
}

TEST(CloudArchive, ArchiveOverTheSizeLimitIsRefusedBeforeItIsRead) {
    TempDir dir;
    const json item = manifest_item("retail", "A", "Corvane.lua", kBody);
    write_zip(dir / "a.zip", good_with(json::array({item}), {{item["path"], kBody}}));
    // One byte over the limit, in a sparse file: the size alone decides, whatever it holds.
    fs::resize_file(dir / "a.zip", MAX_ARCHIVE_BYTES + 1);
    try {
        extract_validated_archive(dir / "a.zip", dir / "s");
        FAIL() << "accepted";
    } catch (const CloudBackupError& e) {
        EXPECT_STREQ(e.what(), "云端备份文件超过允许大小");
    }
    EXPECT_FALSE(fs::exists(dir / "s") && !fs::is_empty(dir / "s"));
}

TEST(CloudArchive, DuplicateMembersAreRefused) {
    TempDir dir, work;
    const json item = manifest_item("retail", "A", "Corvane.lua", kBody);
    write_file(work / "manifest", manifest(json::array({item})).dump());
    ASSERT_EQ(testing::run_python(work, R"(
import sys, zipfile, warnings
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("manifest.json", open(sys.argv[2]).read())
    z.writestr("data/retail/A/Corvane.lua", "CorvaneDB = {}")
    z.writestr("data/retail/A/Corvane.lua", "CorvaneDB = {}")
)",
                                  {(dir / "a.zip").string(), (work / "manifest").string()}),
              0);
    try {
        extract_validated_archive(dir / "a.zip", dir / "s");
        FAIL();
    } catch (const CloudBackupError& e) {
        EXPECT_STREQ(e.what(), "云端备份包含过多或重复文件");
    }
}

// Declared sizes come from the archive itself: sizes that wrap a 64-bit sum still exceed the cap.
TEST(CloudArchive, DeclaredSizesThatWrapAroundAreStillTooLarge) {
    TempDir dir, work;
    write_file(work / "manifest", manifest(json::array()).dump());
    ASSERT_EQ(testing::run_python(work, R"(
import struct, sys, zlib
manifest = open(sys.argv[2], "rb").read()
members = [(b"manifest.json", manifest, None),
           (b"big1", b"", 0x7FFFFFFFFFFFFFFF), (b"big2", b"", 0x7FFFFFFFFFFFFFFF),
           (b"big3", b"", 2 - len(manifest))]
out, central = b"", b""
for name, data, declared in members:
    crc, offset = zlib.crc32(data), len(out)
    out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0, crc, len(data), len(data),
                       len(name), 0) + name + data
    if declared is None:
        size, extra = len(data), b""
    else:
        size, extra = 0xFFFFFFFF, struct.pack("<HHQ", 1, 8, declared % (1 << 64))
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0, crc, len(data),
                           size, len(name), len(extra), 0, 0, 0, 0, offset) + name + extra
out += central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members),
                             len(central), len(out), 0)
open(sys.argv[1], "wb").write(out)
)",
                                  {(dir / "a.zip").string(), (work / "manifest").string()}),
              0);
    try {
        extract_validated_archive(dir / "a.zip", dir / "s");
        FAIL();
    } catch (const CloudBackupError& e) {
        EXPECT_STREQ(e.what(), "云端备份解压后超过允许大小");
    }
}

}  // namespace
}  // namespace varnel::cloud
