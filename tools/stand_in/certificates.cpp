#include "stand_in/certificates.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace varnel::stand_in {
namespace {

struct Deleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(FILE* p) const { std::fclose(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter>;
using Cert = std::unique_ptr<X509, Deleter>;
using File = std::unique_ptr<FILE, Deleter>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("certificate setup failed: ") + what);
}

Key new_key() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

File open_file(const std::filesystem::path& path, const char* mode) {
    File file(std::fopen(path.c_str(), mode));
    check(file != nullptr, "cannot open a certificate file");
    return file;
}

void write_key(const std::filesystem::path& path, EVP_PKEY* key) {
    // Created private from the start: the key never exists with wider permissions.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "cannot create a key file");
    File file(::fdopen(fd, "wb"));
    check(file != nullptr, "cannot open a key file");
    check(PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing a key");
}

void write_cert(FILE* file, X509* cert) {
    check(PEM_write_X509(file, cert) == 1, "writing a certificate");
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert new_cert(EVP_PKEY* key, const std::string& common_name, long valid_days) {
    Cert cert(X509_new());
    check(cert != nullptr, "certificate allocation");
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "random serial");
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_days * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Varnel stand-in"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    return cert;
}

}  // namespace

CertificateFiles ensure_certificates(const std::filesystem::path& folder,
                                     const std::vector<std::string>& dns_names,
                                     const std::vector<std::string>& ip_addresses) {
    std::filesystem::create_directories(folder);
    CertificateFiles files{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
    const auto ca_key_path = folder / "ca-key.pem";

    Key ca_key;
    Cert ca_cert;
    if (std::filesystem::exists(files.ca_cert) && std::filesystem::exists(ca_key_path)) {
        File kf = open_file(ca_key_path, "rb");
        ca_key.reset(PEM_read_PrivateKey(kf.get(), nullptr, nullptr, nullptr));
        File cf = open_file(files.ca_cert, "rb");
        ca_cert.reset(PEM_read_X509(cf.get(), nullptr, nullptr, nullptr));
    }
    if (!ca_key || !ca_cert) {
        ca_key = new_key();
        ca_cert = new_cert(ca_key.get(), "Varnel stand-in local authority", 3650);
        X509_set_issuer_name(ca_cert.get(), X509_get_subject_name(ca_cert.get()));
        add_extension(ca_cert.get(), ca_cert.get(), NID_basic_constraints,
                      "critical,CA:TRUE,pathlen:0");
        add_extension(ca_cert.get(), ca_cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(ca_cert.get(), ca_cert.get(), NID_subject_key_identifier, "hash");
        check(X509_sign(ca_cert.get(), ca_key.get(), EVP_sha256()) > 0, "signing the authority");
        write_key(ca_key_path, ca_key.get());
        File cf = open_file(files.ca_cert, "wb");
        write_cert(cf.get(), ca_cert.get());
    }

    Key server_key = new_key();
    Cert server =
        new_cert(server_key.get(), dns_names.empty() ? "localhost" : dns_names.front(), 825);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca_cert.get()));
    std::string san;
    for (const auto& dns : dns_names) san += (san.empty() ? "" : ",") + ("DNS:" + dns);
    for (const auto& ip : ip_addresses) san += (san.empty() ? "" : ",") + ("IP:" + ip);
    add_extension(server.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(server.get(), ca_cert.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(server.get(), ca_cert.get(), NID_ext_key_usage, "serverAuth");
    add_extension(server.get(), ca_cert.get(), NID_subject_alt_name, san);
    // Names the issuing key, so a client that trusts several stand-in authorities (all of the
    // same name) picks the right one.
    add_extension(server.get(), ca_cert.get(), NID_authority_key_identifier, "keyid:always");
    check(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0,
          "signing the server certificate");
    write_key(files.server_key, server_key.get());
    File sf = open_file(files.server_cert, "wb");
    write_cert(sf.get(), server.get());
    write_cert(sf.get(), ca_cert.get());
    return files;
}

}  // namespace varnel::stand_in
