#include "core/crypto/CipherTable.h"

namespace {

struct CipherRow {
    const char* name;
    const EVP_CIPHER* (*cipher)();
};

// "DES-EDE" is the three-key cipher too, not two-key EDE. The RC2 rows need
// OpenSSL 3's legacy provider to actually encrypt; Quorell only ever uses
// AES-128 and does not load that provider.
constexpr CipherRow kCiphers[] = {
    {"3DES", EVP_des_ede3_cbc},   {"DES-EDE", EVP_des_ede3_cbc}, {"RC2-40", EVP_rc2_40_cbc},
    {"RC2-128", EVP_rc2_cbc},     {"RC2-64", EVP_rc2_64_cbc},    {"AES-128", EVP_aes_128_cbc},
    {"AES-192", EVP_aes_192_cbc}, {"AES-256", EVP_aes_256_cbc},
};

}  // namespace

const EVP_CIPHER* GetCipherByName(const std::string& name) {
    for (const CipherRow& row : kCiphers) {
        if (name == row.name) {
            return row.cipher();
        }
    }
    return nullptr;
}
