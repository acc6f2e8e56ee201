// The service settings: built-in defaults and the environment's overrides.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/service_config.h"

namespace varnel::service {
namespace {

class ServiceConfigTest : public ::testing::Test {
  protected:
    static constexpr const char* kNames[] = {"VARNELUPDATER_SERVICE_URL", "VARNELUPDATER_CA_FILE",
                                             "VARNELUPDATER_UPLOAD_HOST",
                                             "VARNELUPDATER_DOWNLOAD_HOST"};
    void SetUp() override {
        for (const char* n : kNames) ::unsetenv(n);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(ServiceConfigTest, DefaultsWithoutEnvironment) {
    const ServiceConfig c = service_config();
    EXPECT_EQ(c.base_url, kDefaultServiceUrl);
    EXPECT_TRUE(c.ca_file.empty());
    EXPECT_EQ(c.upload_host, kDefaultUploadHost);
    EXPECT_EQ(c.download_host, kDefaultDownloadHost);
    EXPECT_EQ(c.base_url.rfind("https://", 0), 0u);
}

TEST_F(ServiceConfigTest, EnvironmentOverridesEachSetting) {
    ::setenv("VARNELUPDATER_SERVICE_URL", "https://127.0.0.1:4443/", 1);
    ::setenv("VARNELUPDATER_CA_FILE", "/tmp/some/ca.pem", 1);
    ::setenv("VARNELUPDATER_UPLOAD_HOST", "Upload.Localhost", 1);
    ::setenv("VARNELUPDATER_DOWNLOAD_HOST", "download.localhost", 1);
    const ServiceConfig c = service_config();
    EXPECT_EQ(c.base_url, "https://127.0.0.1:4443");  // no trailing slash
    EXPECT_EQ(c.ca_file, "/tmp/some/ca.pem");
    EXPECT_EQ(c.upload_host, "upload.localhost");
    EXPECT_EQ(c.download_host, "download.localhost");
}

TEST_F(ServiceConfigTest, InvalidValuesKeepTheDefaults) {
    for (const char* url : {"http://127.0.0.1:4443", "https://", "https://host/path",
                            "https://user@host", "ftp://host", "127.0.0.1"}) {
        ::setenv("VARNELUPDATER_SERVICE_URL", url, 1);
        EXPECT_EQ(service_config().base_url, kDefaultServiceUrl) << url;
    }
    for (const char* host : {"up load", "host/evil", "a:443", ".", "x@y"}) {
        ::setenv("VARNELUPDATER_UPLOAD_HOST", host, 1);
        EXPECT_EQ(service_config().upload_host, kDefaultUploadHost) << host;
    }
}

}  // namespace
}  // namespace varnel::service
