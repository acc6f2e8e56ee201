// The cloud backup client against the stand-in service: a full upload and download, and the
// validation of every answer (faults injected into the service's real replies).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cloud/archive.h"
#include "cloud/cloud_client.h"
#include "cloud/validators.h"
#include "cloud_test_util.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

namespace varnel::cloud {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::TempDir;
using test::write_file;

const std::string kPrefix(API_PREFIX);

template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const CloudBackupError& e) {
        return e.what();
    }
    return "no error";
}

struct ClientFixture {
    TempDir dir;
    test::StandInService service;
    std::string token = service.issue_token();
    CloudBackupClient client{token, service.config()};

    fs::path make_archive(const std::string& name = "VarnelCloudBackup_20240101_120000.zip") {
        write_file(dir / "snap" / "retail" / "ABC#1" / "Corvane.lua", "CorvaneDB = {1}");
        write_file(dir / "snap" / "titan" / "账号" / "VarnelX.lua", "VarnelXDB = {2}");
        const fs::path archive = dir / name;
        create_backup_archive(dir / "snap", archive, "2.7.0");
        return archive;
    }
    // Uploads an archive the real way; the confirmed record.
    LatestBackup upload(const fs::path& archive) {
        const auto [md5, sha] = file_hashes(archive);
        const auto auth = client.sign();
        fs::create_directories(dir / "up");
        client.direct_upload(auth, archive, dir / "up");
        return client.confirm(auth, archive, md5, sha);
    }
    void answer(const std::string& path, const std::string& body) {
        service.inject_fault({{"path", kPrefix + path}, {"body", body}});
    }
};

TEST(CloudClient, UploadThenDownloadEndToEnd) {
    ClientFixture f;
    EXPECT_EQ(f.client.latest(), std::nullopt);
    EXPECT_EQ(f.client.get_type_limit(), MAX_ARCHIVE_BYTES);
    const fs::path archive = f.make_archive();
    const auto confirmed = f.upload(archive);
    EXPECT_GT(confirmed.id, 0);
    EXPECT_EQ(confirmed.filename, archive.filename().string());
    EXPECT_EQ(confirmed.filesize, static_cast<std::int64_t>(fs::file_size(archive)));

    const auto latest = f.client.latest();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->id, confirmed.id);
    EXPECT_EQ(latest->filesize, confirmed.filesize);

    const auto record = f.client.download_info(latest->id);
    EXPECT_EQ(record.sha256, file_hashes(archive).second);
    f.client.download_verified(record, f.dir / "down.zip");
    EXPECT_EQ(read_file(f.dir / "down.zip"), read_file(archive));
    const auto files = extract_validated_archive(f.dir / "down.zip", f.dir / "staging");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(read_file(files[1].path), "VarnelXDB = {2}");

    // The API calls carry the token; the storage upload and the download do not.
    for (const auto& r : f.service.requests()) {
        const bool api = r["path"].get<std::string>().rfind(kPrefix, 0) == 0;
        EXPECT_EQ(r["headers"].contains("token"), api) << r.dump();
        if (api) {
            EXPECT_EQ(r["headers"]["token"], f.token);
        }
    }
}

TEST(CloudClient, EnvelopeRules) {
    struct Case {
        json fault;
        std::string message;
        bool auth = false;
    };
    const std::string long_msg(500, 'm');
    const std::vector<Case> cases = {
        {{{"body", R"({"code":0,"msg":"  "})"}}, "云备份操作失败"},
        {{{"body", R"({"code":0})"}}, "云备份操作失败"},
        {{{"body", json{{"code", 0}, {"msg", long_msg}}.dump()}}, std::string(300, 'm')},
        {{{"body", R"({"code":403,"msg":"x"})"}}, "登录状态已失效或没有云备份权限", true},
        {{{"body", R"({"code":"401"})"}}, "登录状态已失效或没有云备份权限", true},
        {{{"status", 401}}, "登录状态已失效或没有云备份权限", true},
        {{{"status", 403}}, "登录状态已失效或没有云备份权限", true},
        {{{"status", 500}}, "云备份服务器请求失败（HTTP 500）"},
        {{{"location", "https://127.0.0.1/elsewhere"}}, "云备份接口返回了意外跳转"},
        {{{"malformed_json", true}}, "云备份服务器返回了无效数据"},
        {{{"body", "[1]"}}, "云备份服务器返回了无效数据"},
        {{{"body", R"({"msg":"x"})"}}, "云备份服务器返回了无效状态"},
        {{{"body", R"({"code":true})"}}, "云备份服务器返回了无效状态"},
        {{{"body", R"({"code":"1x"})"}}, "云备份服务器返回了无效状态"},
        {{{"body", ""}}, "云备份服务器返回的数据大小异常"},
        {{{"body", json{{"code", 1}, {"data", std::string(MAX_API_RESPONSE_BYTES, 'x')}}.dump()}},
         "云备份服务器返回的数据大小异常"},
    };
    ClientFixture f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump().substr(0, 200));
        json fault = c.fault;
        fault["path"] = kPrefix + "/latest";
        f.service.inject_fault(fault);
        try {
            f.client.latest();
            ADD_FAILURE() << "accepted";
        } catch (const CloudBackupAuthError& e) {
            EXPECT_TRUE(c.auth);
            EXPECT_EQ(e.what(), c.message);
        } catch (const CloudBackupError& e) {
            EXPECT_FALSE(c.auth);
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // The text "1" is success.
    f.answer("/latest", R"({"code":"1","msg":"","data":null})");
    EXPECT_EQ(f.client.latest(), std::nullopt);
    EXPECT_EQ(error_of([&] { f.client._api("GET", "/api/other"); }), "云备份接口路径无效");
    EXPECT_EQ(error_of([&] { CloudBackupClient("a\nb", f.service.config()); }),
              "服务器返回的登录令牌无效");
}

TEST(CloudClient, TypeListAndLatestRecord) {
    ClientFixture f;
    f.answer("/typelist", R"({"code":1,"data":[{"name":"other","exts":"zip","maxsize":1},)"
                          R"({"name":"game_ac_bak","exts":" ZIP , rar","maxsize":524288000}]})");
    EXPECT_EQ(f.client.get_type_limit(), MAX_ARCHIVE_BYTES);
    f.answer("/typelist",
             R"({"code":1,"data":[{"name":"game_ac_bak","exts":"zip","maxsize":"4096"}]})");
    EXPECT_EQ(f.client.get_type_limit(), 4096u);
    f.answer("/typelist",
             R"({"code":1,"data":[{"name":"game_ac_bak","exts":"rar,7z","maxsize":5}]})");
    EXPECT_EQ(error_of([&] { f.client.get_type_limit(); }), "服务器当前不允许上传ZIP备份");
    f.answer("/typelist", R"({"code":1,"data":[{"name":"other"}]})");
    EXPECT_EQ(error_of([&] { f.client.get_type_limit(); }), "服务器没有启用玩家多账号备份类型");
    f.answer("/typelist", R"({"code":1,"data":{}})");
    EXPECT_EQ(error_of([&] { f.client.get_type_limit(); }), "服务器返回的备份类型列表无效");

    auto latest_with = [&](json data) {
        f.answer("/latest", json{{"code", 1}, {"data", data}}.dump());
        return error_of([&] { f.client.latest(); });
    };
    const json good = {
        {"id", 7}, {"filename", "a.zip"}, {"filesize", 0}, {"createtime", 4102444800}};
    EXPECT_EQ(latest_with(good), "no error");
    json later = good;
    later["createtime"] = 4102444801;
    EXPECT_EQ(latest_with(later), "服务器返回的云备份信息超出允许范围");
    json big = good;
    big["filesize"] = MAX_ARCHIVE_BYTES + 1;
    EXPECT_EQ(latest_with(big), "服务器返回的云备份信息超出允许范围");
    json no_id = good;
    no_id.erase("id");
    EXPECT_EQ(latest_with(no_id), "服务器返回的备份ID无效");
    EXPECT_EQ(latest_with(json::array()), "服务器返回的云备份信息无效");
}

TEST(CloudClient, SignRefusesUntrustedHostsAndForeignKeys) {
    ClientFixture f;
    const json real =
        f.client._api("GET", kPrefix + "/sign", {{"type", "game_ac_bak"}, {"ext", "zip"}});
    const std::string host = real["host"];  // https://upload.localhost:<port>
    const std::string rest = host.substr(std::string("https://").size());
    auto sign_with = [&](const char* key, const std::string& value) {
        json data = real;
        data[key] = value;
        f.answer("/sign", json{{"code", 1}, {"data", data}}.dump());
        return error_of([&] { f.client.sign(); });
    };
    EXPECT_EQ(sign_with("host", host), "no error");
    for (const std::string& bad : {"http://" + rest, std::string("https://evil.localhost/"),
                                   "https://user@" + rest, "https://" + rest + "/#x"})
        EXPECT_EQ(sign_with("host", bad), "服务器返回了不受信任的上传地址") << bad;
    EXPECT_EQ(sign_with("key", "uploads/userfile/other/x.zip"), "服务器返回的OSS对象路径无效");
    EXPECT_EQ(sign_with("key", "uploads/userfile/xgame_ac_bak/x.zip"),
              "服务器返回的OSS对象路径无效");
    EXPECT_EQ(sign_with("key", "files/game_ac_bak/x.zip"), "服务器返回的OSS对象路径无效");
}

TEST(CloudClient, UploadRefusedByTheStorageFails) {
    ClientFixture f;
    const fs::path archive = f.make_archive();
    auto auth = f.client.sign();
    auth.signature = "forged";
    fs::create_directories(f.dir / "up");
    EXPECT_EQ(error_of([&] { f.client.direct_upload(auth, archive, f.dir / "up"); }),
              "上传云端存储失败（HTTP 403）");
}

TEST(CloudClient, ConfirmChecksWhatTheServiceConfirms) {
    ClientFixture f;
    const fs::path archive = f.make_archive();
    const auto [md5, sha] = file_hashes(archive);
    const UploadAuthorisation auth{"", "uploads/userfile/game_ac_bak/x.zip", "p", "k", "s", 1};
    f.answer("/confirm", R"({"code":1,"data":{"id":5}})");
    const auto record = f.client.confirm(auth, archive, md5, sha);
    EXPECT_EQ(record.id, 5);
    EXPECT_EQ(record.filename, archive.filename().string());
    EXPECT_EQ(record.filesize, static_cast<std::int64_t>(fs::file_size(archive)));
    f.answer("/confirm",
             json{{"code", 1}, {"data", {{"id", 5}, {"sha256", std::string(64, '0')}}}}.dump());
    EXPECT_EQ(error_of([&] { f.client.confirm(auth, archive, md5, sha); }),
              "服务器确认的备份校验值不一致");
    f.answer("/confirm", json{{"code", 1}, {"data", {{"id", 5}, {"filesize", 3}}}}.dump());
    EXPECT_EQ(error_of([&] { f.client.confirm(auth, archive, md5, sha); }),
              "服务器确认的备份大小不一致");
}

TEST(CloudClient, DownloadsThatAreNotExactlyTheRecordLeaveNoFile) {
    ClientFixture f;
    const auto confirmed = f.upload(f.make_archive());
    const auto record = f.client.download_info(confirmed.id);
    struct Case {
        std::function<void()> arrange;
        DownloadRecord record;
        std::string message;
    };
    DownloadRecord wrong_digest = record;
    wrong_digest.sha256 = std::string(64, 'a');
    DownloadRecord too_big = record;
    too_big.filesize = MAX_ARCHIVE_BYTES + 1;
    auto fault = [&](json value) { return [&f, value] { f.service.inject_fault(value); }; };
    const json download_host = f.service.config().download_host;
    const std::vector<Case> cases = {
        {fault({{"host", download_host}, {"grow_by", 1}, {"omit_content_length", true}}), record,
         "云端备份下载大小超过限制"},
        {fault({{"host", download_host}, {"grow_by", 1}}), record,
         "云端备份下载大小与服务器记录不一致"},
        {fault({{"host", download_host}, {"status", 404}}), record, "下载云端备份失败（HTTP 404）"},
        {fault({{"host", download_host}, {"location", "https://127.0.0.1/"}}), record,
         "云端下载返回了意外跳转"},
        {[] {}, wrong_digest, "云端备份完整性校验失败"},
        {[] {}, too_big, "云端备份超过客户端允许的大小"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        c.arrange();
        const fs::path out = f.dir / "down.zip";
        EXPECT_EQ(error_of([&] { f.client.download_verified(c.record, out); }), c.message);
        EXPECT_FALSE(fs::exists(out));
    }
    // A transfer cut short: the client's own error or "incomplete", and no file either way.
    f.service.inject_fault({{"host", download_host}, {"truncate_at", 10}});
    EXPECT_ANY_THROW(f.client.download_verified(record, f.dir / "down.zip"));
    EXPECT_FALSE(fs::exists(f.dir / "down.zip"));
    f.client.download_verified(record, f.dir / "down.zip");
    EXPECT_TRUE(fs::exists(f.dir / "down.zip"));
}

TEST(CloudClient, DownloadRecordNeedsTheTrustedHostAndLowerCaseDigests) {
    ClientFixture f;
    const auto confirmed = f.upload(f.make_archive());
    const json real =
        f.client._api("GET", kPrefix + "/download", {{"id", std::to_string(confirmed.id)}});
    auto info_with = [&](const char* key, const std::string& value) {
        json data = real;
        data[key] = value;
        f.answer("/download", json{{"code", 1}, {"data", data}}.dump());
        return error_of([&] { f.client.download_info(confirmed.id); });
    };
    std::string upper = real["sha256"];
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(info_with("sha256", upper), "服务器返回的文件校验值无效");
    EXPECT_EQ(info_with("md5", "abc"), "服务器返回的文件校验值无效");
    EXPECT_EQ(info_with("oss_url", "https://127.0.0.1:1/x"), "服务器返回了不受信任的下载地址");
    EXPECT_EQ(info_with("oss_url", "http://download.localhost/x"),
              "服务器返回了不受信任的下载地址");
}

}  // namespace
}  // namespace varnel::cloud
