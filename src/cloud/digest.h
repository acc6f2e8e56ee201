#pragma once
// Incremental MD5 and SHA-256 digests as lower-case hexadecimal (OpenSSL). One object per
// thread.

#include <memory>
#include <string>
#include <string_view>

namespace varnel::cloud {

class Digest {
  public:
    enum class Kind { Md5, Sha256 };
    explicit Digest(Kind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(std::string_view data);
    // Ends the digest; call once.
    std::string hex();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string sha256_hex(std::string_view data);

}  // namespace varnel::cloud
