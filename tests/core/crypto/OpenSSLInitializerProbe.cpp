// Tells what OpenSSL offers after as many initializers as the argument says
// (0, 1 or 2): the text of an error reason ("-" when none), and whether a
// cipher can be fetched under the configuration $OPENSSL_CONF names.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "core/crypto/OpenSSLInitializer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const int guards = std::atoi(argv[1]);
    std::optional<OpenSSLInitializer> first, second;
    if (guards >= 1) {
        first.emplace();
    }
    if (guards >= 2) {
        second.emplace();
    }
    // Asked first: a fetch loads the error strings by itself.
    const char* reason = ERR_reason_error_string(ERR_PACK(ERR_LIB_CMS, 0, CMS_R_NO_CONTENT));
    const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
        EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr), &EVP_CIPHER_free);
    std::printf("%s\n%s\n", reason != nullptr ? reason : "-", cipher ? "fetched" : "refused");
    return 0;
}
