/*
 * Builds a throwaway certificate chain with OpenSSL: a self-signed authority, a server certificate
 * signed by it, and a server context that presents that certificate. The constructor runs the
 * steps in order and returns at the first failure, leaving the later members null or empty, so
 * callers ask Ok() before they use the context or the file. The authority's certificate alone is
 * written out, into a private folder that the destructor removes; the keys stay in memory.
 */
#include "tls_identity.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

namespace testnet {

struct TlsIdentity::Parts {
    EVP_PKEY* authorityKey = nullptr;
    X509* authority = nullptr;
    EVP_PKEY* serverKey = nullptr;
    X509* server = nullptr;
    SSL_CTX* context = nullptr;

    // The OpenSSL free functions accept null, so this also cleans up after a constructor that
    // stopped halfway. The context holds references of its own to the certificate and key.
    ~Parts() {
        SSL_CTX_free(context);
        X509_free(server);
        EVP_PKEY_free(serverKey);
        X509_free(authority);
        EVP_PKEY_free(authorityKey);
    }
};

namespace {

// X509_add_ext stores a copy of the extension, so ext is freed here whether or not it was added.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) {
        return false;
    }
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

// A certificate for key, signed by issuerKey (itself when issuer is null).
X509* MakeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                      long serial, bool authority) {
    X509* cert = X509_new();
    if (cert == nullptr) {
        return nullptr;
    }
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer != nullptr ? issuer : cert;
    bool ok = true;
    if (authority) {
        ok = AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // A client that connects to a numeric address matches it against the IP entry of the
        // alternative names, so the common name alone would not do.
        ok = AddExtension(cert, signer, NID_basic_constraints, "CA:FALSE") &&
             AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
             AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers all fields and extensions set above.
    if (!ok || X509_sign(cert, issuerKey, EVP_sha256()) == 0) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

}  // namespace

TlsIdentity::TlsIdentity() : m_parts(std::make_unique<Parts>()) {
    Parts& p = *m_parts;
    p.authorityKey = EVP_EC_gen("P-256");
    p.serverKey = EVP_EC_gen("P-256");
    if (p.authorityKey == nullptr || p.serverKey == nullptr) {
        return;
    }
    p.authority =
        MakeCertificate("Brisel test authority", p.authorityKey, nullptr, p.authorityKey, 1, true);
    if (p.authority == nullptr) {
        return;
    }
    p.server = MakeCertificate("127.0.0.1", p.serverKey, p.authority, p.authorityKey, 2, false);
    if (p.server == nullptr) {
        return;
    }
    p.context = SSL_CTX_new(TLS_server_method());
    if (p.context == nullptr || SSL_CTX_use_certificate(p.context, p.server) != 1 ||
        SSL_CTX_use_PrivateKey(p.context, p.serverKey) != 1) {
        SSL_CTX_free(p.context);
        // Ok() tests this pointer, and ~Parts would free the context a second time if it stayed
        // set.
        p.context = nullptr;
        return;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/brisel-tls-XXXXXX";
    // mkdtemp fills in the X characters in place. m_folder is set only after it succeeded, so the
    // destructor never removes a folder that was not made here.
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    m_folder = pattern;
    const std::string file = m_folder + "/authority.pem";
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) {
        return;
    }
    const bool written = PEM_write_X509(out, p.authority) == 1;
    // fclose runs first so that the stream is closed even after a failed write, and because
    // buffered bytes may fail only when flushed.
    if (std::fclose(out) == 0 && written) {
        m_authorityFile = file;
    }
}

TlsIdentity::~TlsIdentity() {
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool TlsIdentity::Ok() const {
    return m_parts->context != nullptr && !m_authorityFile.empty();
}

void* TlsIdentity::ServerContext() const {
    return m_parts->context;
}

}  // namespace testnet
