#include "core/crypto/OpenSSLInitializer.h"

#include <openssl/crypto.h>

OpenSSLInitializer::OpenSSLInitializer() {
    // No result is examined: a failure shows later as failing crypto calls,
    // which report themselves.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                            OPENSSL_INIT_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_LOAD_CONFIG,
                        nullptr);
}
