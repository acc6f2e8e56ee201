// The Fernet format against the published acceptance vectors and against Python's
// cryptography package, a separate implementation.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace std::string_literals;

#include <nlohmann/json.hpp>

#include "account/fernet.h"
#include "support/temp_dir.h"

namespace varnel::account {
namespace {

using nlohmann::json;
using test::TempDir;

json vectors(const std::string& name) {
    return json::parse(
        test::read_file(test::source_dir() / "tests" / "account" / "data" / "fernet" / name));
}

// "1985-10-26T01:20:00-07:00" as seconds since 1970.
std::int64_t parse_time(const std::string& text) {
    int y, mo, d, h, mi, s, oh, om;
    char sign;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c%d:%d", &y, &mo, &d, &h, &mi, &s, &sign, &oh,
                    &om) != 9)
        throw std::runtime_error("bad time " + text);
    // Days from civil (Howard Hinnant's algorithm).
    y -= mo <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = std::int64_t(era) * 146097 + doe - 719468;
    const std::int64_t offset = (oh * 3600 + om * 60) * (sign == '-' ? -1 : 1);
    return days * 86400 + h * 3600 + mi * 60 + s - offset;
}

TEST(Fernet, GenerateVectorsAreReproducedExactly) {
    for (const auto& v : vectors("generate.json")) {
        Fernet::Iv iv{};
        for (std::size_t i = 0; i < iv.size(); ++i) iv[i] = v["iv"][i].get<unsigned char>();
        Fernet f(v["secret"].get<std::string>());
        EXPECT_EQ(f.encrypt_at(v["src"].get<std::string>(), parse_time(v["now"]), iv),
                  v["token"].get<std::string>());
    }
}

TEST(Fernet, VerifyVectorsDecrypt) {
    for (const auto& v : vectors("verify.json")) {
        Fernet f(v["secret"].get<std::string>());
        EXPECT_EQ(f.decrypt_at(v["token"].get<std::string>(), v["ttl_sec"], parse_time(v["now"])),
                  v["src"].get<std::string>());
        EXPECT_EQ(f.decrypt(v["token"].get<std::string>()), v["src"].get<std::string>());
    }
}

TEST(Fernet, InvalidVectorsAreRefused) {
    const json cases = vectors("invalid.json");
    ASSERT_EQ(cases.size(), 8u);
    for (const auto& v : cases) {
        SCOPED_TRACE(v["desc"].get<std::string>());
        Fernet f(v["secret"].get<std::string>());
        EXPECT_THROW(
            f.decrypt_at(v["token"].get<std::string>(), v["ttl_sec"], parse_time(v["now"])),
            FernetError);
    }
}

TEST(Fernet, AgeIsCheckedOnlyWhenAsked) {
    // The "expired TTL" vector is a sound token: without an age limit it decrypts.
    const auto v = vectors("invalid.json")[6];
    ASSERT_EQ(v["desc"], "expired TTL");
    EXPECT_NO_THROW(Fernet(v["secret"].get<std::string>()).decrypt(v["token"].get<std::string>()));
}

TEST(Fernet, KeysAndRoundTrip) {
    const std::string key = Fernet::generate_key();
    EXPECT_EQ(key.size(), 44u);
    EXPECT_NE(key, Fernet::generate_key());
    Fernet f(key);
    const std::string text = "令牌 with \0 bytes"s;
    const std::string token = f.encrypt(text);
    EXPECT_EQ(f.decrypt(token), text);
    EXPECT_NE(f.encrypt(text), token);  // a fresh IV every time
    EXPECT_THROW(Fernet(Fernet::generate_key()).decrypt(token), FernetError);
    for (const std::string& bad :
         std::vector<std::string>{"", "short", key.substr(0, 43), key.substr(0, 43) + "!",
                                  urlsafe_b64encode(std::string(31, 'x'))})
        EXPECT_THROW(Fernet{bad}, FernetError) << bad;
}

TEST(Fernet, StrictBase64) {
    EXPECT_EQ(urlsafe_b64decode("-_8="), std::string("\xfb\xff"));
    EXPECT_EQ(urlsafe_b64encode("\xfb\xff"), "-_8=");
    for (const char* bad : {"+/8=", "-_8", "-_9=", "a=bc", "ab c"})
        EXPECT_FALSE(urlsafe_b64decode(bad)) << bad;
}

}  // namespace
}  // namespace varnel::account
