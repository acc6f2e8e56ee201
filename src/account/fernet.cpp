#include "account/fernet.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace varnel::account {
namespace {

constexpr unsigned char kVersion = 0x80;
constexpr std::size_t kHeaderSize = 1 + 8 + 16;  // version, time, IV
constexpr std::size_t kMacSize = 32;
constexpr std::int64_t kMaxClockSkew = 60;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

std::array<unsigned char, kMacSize> hmac_sha256(const std::array<unsigned char, 16>& key,
                                                std::string_view data) {
    std::array<unsigned char, kMacSize> mac{};
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac.data(),
              &size) ||
        size != kMacSize)
        throw FernetError("HMAC-SHA256 failed");
    return mac;
}

// AES-128-CBC with PKCS#7 padding.
std::string aes_cbc(bool encrypt, const std::array<unsigned char, 16>& key, const unsigned char* iv,
                    std::string_view input) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw FernetError("cannot create a cipher context");
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) !=
        1)
        throw FernetError("cannot set up AES-128-CBC");
    std::string out(input.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), dst, &n1, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), dst + n1, &n2) != 1)
        throw FernetError(encrypt ? "encryption failed" : "invalid token");
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

}  // namespace

std::string urlsafe_b64encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return out;
}

std::optional<std::string> urlsafe_b64decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::string standard(text);
    for (std::size_t i = 0; i < standard.size() - padding; ++i) {
        char& c = standard[i];
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (!plain)
            return std::nullopt;  // also a '=' inside the text
    }
    if (standard.empty()) return std::string();
    std::string out(standard.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(standard.data()),
                                  static_cast<int>(standard.size()));
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) return std::nullopt;
    out.resize(out.size() - padding);
    // Canonical form only: the bits below the padding must be zero.
    if (urlsafe_b64encode(out) != text) return std::nullopt;
    return out;
}

std::string Fernet::generate_key() {
    unsigned char key[32];
    if (RAND_bytes(key, sizeof key) != 1) throw FernetError("no secure random bytes");
    std::string text =
        urlsafe_b64encode(std::string_view(reinterpret_cast<char*>(key), sizeof key));
    OPENSSL_cleanse(key, sizeof key);
    return text;
}

Fernet::Fernet(std::string_view key) {
    auto raw = urlsafe_b64decode(key);
    if (!raw || raw->size() != 32)
        throw FernetError("Fernet key must be 32 url-safe base64-encoded bytes.");
    std::copy_n(raw->begin(), 16, signing_key_.begin());
    std::copy_n(raw->begin() + 16, 16, encryption_key_.begin());
    OPENSSL_cleanse(raw->data(), raw->size());
}

std::string Fernet::encrypt(std::string_view data) const {
    Iv iv{};
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
        throw FernetError("no secure random bytes");
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return encrypt_at(data, now, iv);
}

std::string Fernet::encrypt_at(std::string_view data, std::int64_t time, const Iv& iv) const {
    std::string token;
    token.reserve(kHeaderSize + data.size() + 16 + kMacSize);
    token.push_back(static_cast<char>(kVersion));
    const auto t = static_cast<std::uint64_t>(time);
    for (int shift = 56; shift >= 0; shift -= 8)
        token.push_back(static_cast<char>((t >> shift) & 0xff));
    token.append(reinterpret_cast<const char*>(iv.data()), iv.size());
    token += aes_cbc(true, encryption_key_, iv.data(), data);
    const auto mac = hmac_sha256(signing_key_, token);
    token.append(reinterpret_cast<const char*>(mac.data()), mac.size());
    return urlsafe_b64encode(token);
}

std::string Fernet::decrypt(std::string_view token) const { return decrypt_checked(token, {}); }

std::string Fernet::decrypt_at(std::string_view token, std::int64_t ttl, std::int64_t now) const {
    return decrypt_checked(token, std::pair{ttl, now});
}

std::string Fernet::decrypt_checked(
    std::string_view token, std::optional<std::pair<std::int64_t, std::int64_t>> age) const {
    const auto raw = urlsafe_b64decode(token);
    if (!raw || raw->size() < kHeaderSize + kMacSize ||
        static_cast<unsigned char>((*raw)[0]) != kVersion)
        throw FernetError("invalid token");
    std::uint64_t t = 0;
    for (std::size_t i = 1; i <= 8; ++i) t = (t << 8) | static_cast<unsigned char>((*raw)[i]);
    const auto timestamp = static_cast<std::int64_t>(t);
    if (age) {
        const auto [ttl, now] = *age;
        if (timestamp + ttl < now || now + kMaxClockSkew < timestamp)
            throw FernetError("invalid token");
    }
    const std::string_view signed_part = std::string_view(*raw).substr(0, raw->size() - kMacSize);
    const auto mac = hmac_sha256(signing_key_, signed_part);
    if (CRYPTO_memcmp(mac.data(), raw->data() + signed_part.size(), kMacSize) != 0)
        throw FernetError("invalid token");
    const std::string_view ciphertext = signed_part.substr(kHeaderSize);
    if (ciphertext.empty() || ciphertext.size() % 16 != 0) throw FernetError("invalid token");
    return aes_cbc(false, encryption_key_, reinterpret_cast<const unsigned char*>(raw->data()) + 9,
                   ciphertext);
}

}  // namespace varnel::account
