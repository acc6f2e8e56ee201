#pragma once
// The Fernet token format (AES-128-CBC with an HMAC-SHA256 signature, URL-safe Base64) on
// OpenSSL's primitives. A Fernet object is immutable after construction: any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnel::account {

// An invalid key, or a token that is malformed, altered, signed with another key or expired.
class FernetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// URL-safe Base64 with padding, as Fernet writes keys and tokens.
std::string urlsafe_b64encode(std::string_view bytes);
// Strict: only the URL-safe alphabet, correct padding. Nothing on malformed input.
std::optional<std::string> urlsafe_b64decode(std::string_view text);

class Fernet {
  public:
    using Iv = std::array<unsigned char, 16>;

    // A new key from the system's secure random source: 44 characters.
    static std::string generate_key();

    // `key`: the Base64 text of 32 bytes (signing half, then encryption half).
    explicit Fernet(std::string_view key);

    std::string encrypt(std::string_view data) const;
    // With a given time (seconds since 1970) and IV, for reproducible tokens.
    std::string encrypt_at(std::string_view data, std::int64_t time, const Iv& iv) const;

    // No age limit.
    std::string decrypt(std::string_view token) const;
    // Refuses tokens older than `ttl` seconds at `now`, or dated more than 60 s ahead of it.
    std::string decrypt_at(std::string_view token, std::int64_t ttl, std::int64_t now) const;

  private:
    std::string decrypt_checked(std::string_view token,
                                std::optional<std::pair<std::int64_t, std::int64_t>> age) const;
    std::array<unsigned char, 16> signing_key_{};
    std::array<unsigned char, 16> encryption_key_{};
};

}  // namespace varnel::account
