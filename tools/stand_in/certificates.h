#pragma once
// The stand-in's own certificate authority and its server certificate, made with libcrypto.
// Any thread; each call works on its own files.

#include <filesystem>
#include <string>
#include <vector>

namespace varnel::stand_in {

struct CertificateFiles {
    std::filesystem::path ca_cert;      // the authority clients trust
    std::filesystem::path server_cert;  // leaf certificate, then the authority
    std::filesystem::path server_key;
};

// Reuses the authority in `folder` when it is there (ca.pem, ca-key.pem), otherwise creates it;
// always issues a fresh server certificate for `dns_names` and `ip_addresses`.
CertificateFiles ensure_certificates(const std::filesystem::path& folder,
                                     const std::vector<std::string>& dns_names,
                                     const std::vector<std::string>& ip_addresses);

}  // namespace varnel::stand_in
