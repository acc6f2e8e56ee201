// Validators of service values: tables of accepted and refused inputs with their messages.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/digest.h"
#include "cloud/validators.h"
#include "support/temp_dir.h"

namespace varnel::cloud {
namespace {

using nlohmann::json;

template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const CloudBackupError& e) {
        return e.what();
    }
    return "";
}

TEST(CloudValidators, BoundedText) {
    EXPECT_EQ(_bounded_text("abc", "文件名"), "abc");
    EXPECT_EQ(_bounded_text("", "文件名", 10, true), "");
    EXPECT_EQ(_bounded_text("一二三", "文件名", 3), "一二三");  // characters, not bytes
    for (const json& bad : {json(5), json(nullptr), json(""), json("一二三四"), json("a\nb"),
                            json("a\rb"), json(std::string("a\0b", 3))})
        EXPECT_EQ(error_of([&] { _bounded_text(bad, "文件名", 3); }), "服务器返回的文件名无效")
            << bad.dump();
}

TEST(CloudValidators, PositiveInt) {
    const std::pair<json, std::int64_t> good[] = {
        {5, 5}, {5.9, 5}, {" 7 ", 7}, {"12", 12}, {json(std::uint64_t{1} << 40), 1LL << 40}};
    for (const auto& [value, expected] : good) EXPECT_EQ(_positive_int(value, "备份ID"), expected);
    EXPECT_EQ(_positive_int(0, "文件大小", true), 0);
    EXPECT_EQ(_positive_int("0", "文件大小", true), 0);
    for (const json& bad : {json(true), json(false), json(0), json(-1), json("-3"), json("1.5"),
                            json("abc"), json(""), json(nullptr), json::array(), json(0.5)})
        EXPECT_EQ(error_of([&] { _positive_int(bad, "备份ID"); }), "服务器返回的备份ID无效")
            << bad.dump();
}

TEST(CloudValidators, HttpsAddressOfAnAllowedHostOnly) {
    const std::set<std::string> hosts{"upload.example.com"};
    for (const char* good : {"https://upload.example.com/", "HTTPS://Upload.Example.COM:8443/x?y=1",
                             "https://upload.example.com"})
        EXPECT_EQ(_validated_https_url(good, "上传地址", hosts), good);
    for (const char* bad :
         {"http://upload.example.com/", "https://other.example.com/",
          "https://upload.example.com.evil.com/", "https://user@upload.example.com/",
          "https://user:pw@upload.example.com/", "https://upload.example.com/#frag",
          "https://evil.com\\@upload.example.com/", "https://upload.example.com:80a/",
          "upload.example.com/x", "ftp://upload.example.com/"})
        EXPECT_EQ(error_of([&] { _validated_https_url(bad, "上传地址", hosts); }),
                  "服务器返回了不受信任的上传地址")
            << bad;
    EXPECT_EQ(error_of([&] { _validated_https_url(42, "上传地址", hosts); }),
              "服务器返回的上传地址无效");
}

TEST(CloudValidators, SafeAccountNames) {
    for (const char* good : {"ABC#1", "账号", "a.b", "..."}) EXPECT_TRUE(_safe_account_name(good));
    for (const std::string& bad : std::vector<std::string>{
             "", ".", "..", "a/b", "a\\b", std::string("a\0b", 3), std::string(129, 'x')})
        EXPECT_FALSE(_safe_account_name(bad)) << bad;
    EXPECT_TRUE(_safe_account_name(std::string(128, 'x')));
}

TEST(CloudValidators, FileHashes) {
    test::TempDir dir;
    std::string big(3 * 1048576 + 17, 'q');  // several chunks
    test::write_file(dir / "f", big);
    const auto [md5, sha] = file_hashes(dir / "f");
    EXPECT_EQ(sha, sha256_hex(big));
    Digest d(Digest::Kind::Md5);
    d.update(big);
    EXPECT_EQ(md5, d.hex());
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace varnel::cloud
