#pragma once
// A digest of `data` in lower-case hex, computed by libcrypto itself: what the stand-in's
// answers are checked against.

#include <openssl/evp.h>

#include <string>

#include <fmt/format.h>

namespace varnel::test {

inline std::string hex_digest(const std::string& data, const EVP_MD* md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
    std::string hex;
    for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", out[i]);
    return hex;
}

}  // namespace varnel::test
