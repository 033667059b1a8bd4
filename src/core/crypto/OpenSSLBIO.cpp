/*
 * Keeps the one owned BIO: Free empties the holder before freeing, Hold throws on a null handle.
 */
#include "core/crypto/OpenSSLBIO.h"

#include "core/crypto/OpenSSLException.h"

int OpenSSLBIO::Free() {
    if (!m_bio) {
        return 0;
    }
    return BIO_free(m_bio.release());
}

void OpenSSLBIO::Hold(BIO* bio) {
    m_bio.reset(bio);
    if (!m_bio) {
        throw OpenSSLException("Unable to allocate new BIO");
    }
}
