#include "selfupdate/package_download.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using varnel::selfupdate::file_digest_hex;
using varnel::selfupdate::is_https_url;
using varnel::selfupdate::resolve_url;

TEST(PackageDownload, PackageAddressesResolveAgainstTheRequest) {
    const std::string base = "https://svc.example:8443/addons/cms/api.archives/index?channel=24";
    struct Case {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"https://cdn.example/p.zip", "https://cdn.example/p.zip"},
        {"http://cdn.example/p.zip", "http://cdn.example/p.zip"},
        {"/files/program/p.zip", "https://svc.example:8443/files/program/p.zip"},
        {"//cdn.example/p.zip", "https://cdn.example/p.zip"},
        {"p.zip", "https://svc.example:8443/addons/cms/api.archives/p.zip"},
        {"sub/p.zip?x=1", "https://svc.example:8443/addons/cms/api.archives/sub/p.zip?x=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_url(base, c.reference), c.expected) << c.reference;
}

TEST(PackageDownload, OnlyHttpsAddressesAreDownloaded) {
    EXPECT_TRUE(is_https_url("https://a/p.zip"));
    EXPECT_TRUE(is_https_url("HTTPS://a/p.zip"));
    for (const char* bad : {"http://a/p.zip", "ftp://a/p.zip", "file:///p.zip", "https:/a", ""}) {
        EXPECT_FALSE(is_https_url(bad)) << bad;
    }
}

TEST(PackageDownload, DigestsOfAFile) {
    varnel::test::TempDir dir;
    varnel::test::write_file(dir / "f", "abc");
    EXPECT_EQ(file_digest_hex(dir / "f", "sha256"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(file_digest_hex(dir / "f", "md5"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_THROW(file_digest_hex(dir / "f", "nonsense"), std::runtime_error);
}
