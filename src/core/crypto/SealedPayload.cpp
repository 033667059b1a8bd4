/*
 * Seals the password and turns an OpenSSLException into a failed Result; other exceptions pass
 * through to the caller.
 */
#include "core/crypto/SealedPayload.h"

#include "core/crypto/OpenSSLException.h"
#include "core/crypto/SealContent.h"

Result<BarcodePayload> SealPayload(const std::string& password, X509* cert) {
    try {
        return BarcodePayload::Sealed(password.size(), SealBytes(password, cert));
    } catch (const OpenSSLException& e) {
        return Status::Failure(e.what());
    }
}
