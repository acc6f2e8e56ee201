#include "cloud/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace varnel::cloud {

struct Digest::Impl {
    EVP_MD_CTX* ctx = nullptr;
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(Kind kind) : impl_(std::make_unique<Impl>()) {
    impl_->ctx = EVP_MD_CTX_new();
    if (!impl_->ctx ||
        EVP_DigestInit_ex(impl_->ctx, kind == Kind::Md5 ? EVP_md5() : EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("cannot start a digest");
}

Digest::~Digest() = default;

void Digest::update(std::string_view data) {
    if (EVP_DigestUpdate(impl_->ctx, data.data(), data.size()) != 1)
        throw std::runtime_error("digest update failed");
}

std::string Digest::hex() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(impl_->ctx, out, &size) != 1) throw std::runtime_error("digest failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        text.push_back(kDigits[out[i] >> 4]);
        text.push_back(kDigits[out[i] & 15]);
    }
    return text;
}

std::string sha256_hex(std::string_view data) {
    Digest d(Digest::Kind::Sha256);
    d.update(data);
    return d.hex();
}

}  // namespace varnel::cloud
