// Certificates for TLS test servers, made when a test asks: a certificate authority of its own
// and a server certificate for 127.0.0.1 and localhost signed by it. Nothing is read from or
// left on disk but the authority's certificate file, which the client is pointed at.
#pragma once

#include <memory>
#include <string>

namespace testnet {

class TlsIdentity {
public:
    // A new authority and a server certificate that it signed; Ok() tells whether it worked.
    TlsIdentity();
    ~TlsIdentity();
    TlsIdentity(const TlsIdentity&) = delete;
    TlsIdentity& operator=(const TlsIdentity&) = delete;

    bool Ok() const;
    // The authority's certificate as a PEM file (for SSL_CERT_FILE).
    const std::string& AuthorityFile() const { return m_authorityFile; }
    // An OpenSSL server context (SSL_CTX*) that presents the server certificate.
    void* ServerContext() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    std::string m_folder;
    std::string m_authorityFile;
};

}  // namespace testnet
