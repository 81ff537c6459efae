// The Windows build has no OpenSSL: there is no identity, and no server speaks TLS.
#include "tls_identity.h"

namespace testnet {

struct TlsIdentity::Parts {};

TlsIdentity::TlsIdentity() = default;
TlsIdentity::~TlsIdentity() = default;

bool TlsIdentity::Ok() const {
    return false;
}

void* TlsIdentity::ServerContext() const {
    return nullptr;
}

}  // namespace testnet
