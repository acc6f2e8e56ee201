#pragma once
// Small libcrypto helpers of the stand-in: random texts, digests, HMAC and Base64. Any thread.

#include <string>
#include <string_view>

namespace varnel::stand_in {

std::string random_hex(std::size_t bytes);
std::string md5_hex(std::string_view data);
std::string sha256_hex_of(std::string_view data);
std::string hmac_sha1_base64(std::string_view key, std::string_view data);
std::string base64(std::string_view data);
// Compares in time independent of where the texts differ.
bool equal_secret(std::string_view a, std::string_view b);

}  // namespace varnel::stand_in
