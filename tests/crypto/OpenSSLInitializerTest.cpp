/*
 * Checks that, with two OpenSSLInitializer guards alive at once, OpenSSL can turn a CMS error code
 * into text and find a cipher and a digest by name.
 */
#include "core/crypto/OpenSSLInitializer.h"

#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace {

TEST(OpenSSLInitializer, LoadsErrorStringsCiphersAndDigests) {
    const OpenSSLInitializer first;
    const OpenSSLInitializer second;  // a second guard is harmless
    EXPECT_NE(ERR_reason_error_string(ERR_PACK(ERR_LIB_CMS, 0, CMS_R_NO_CONTENT)), nullptr);
    EXPECT_NE(EVP_get_cipherbyname("AES-128-CBC"), nullptr);
    EXPECT_NE(EVP_get_digestbyname("SHA1"), nullptr);
}

}  // namespace
