/*
 * Checks which OpenSSL cipher GetCipherByName gives for a name. A row holds the name with the
 * identifier and key size expected, or 0 for a name that must give null; the ciphers found must
 * also be in CBC mode.
 */
#include "core/crypto/CipherTable.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <openssl/objects.h>

namespace {

struct CipherCase {
    const char* name;
    int nid;  // 0: no cipher
    // As OpenSSL counts them, with DES parity bits included: three-key DES is 24 bytes, so 192 and
    // not 168.
    int keyBits;
};

// The quotes make the empty name and the one ending in a space visible in a failure message.
void PrintTo(const CipherCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class CipherTableTest : public ::testing::TestWithParam<CipherCase> {};

TEST_P(CipherTableTest, NameGivesItsCipher) {
    const CipherCase& c = GetParam();
    const EVP_CIPHER* cipher = GetCipherByName(c.name);
    // Returns here because the queries below need a cipher.
    if (c.nid == 0) {
        EXPECT_EQ(cipher, nullptr);
        return;
    }
    ASSERT_NE(cipher, nullptr);
    EXPECT_EQ(EVP_CIPHER_get_nid(cipher), c.nid);
    EXPECT_EQ(EVP_CIPHER_get_key_length(cipher) * 8, c.keyBits);
    EXPECT_EQ(EVP_CIPHER_get_mode(cipher), EVP_CIPH_CBC_MODE);
}

INSTANTIATE_TEST_SUITE_P(
    GetCipherByName, CipherTableTest,
    ::testing::Values(
        CipherCase{"3DES", NID_des_ede3_cbc, 192},
        // Three-key, like "3DES"; not two-key EDE.
        CipherCase{"DES-EDE", NID_des_ede3_cbc, 192},
        // RC2 lives in OpenSSL 3's legacy provider, but the rows stay.
        CipherCase{"RC2-40", NID_rc2_40_cbc, 40}, CipherCase{"RC2-128", NID_rc2_cbc, 128},
        CipherCase{"RC2-64", NID_rc2_64_cbc, 64}, CipherCase{"AES-128", NID_aes_128_cbc, 128},
        CipherCase{"AES-192", NID_aes_192_cbc, 192}, CipherCase{"AES-256", NID_aes_256_cbc, 256},
        // Names match exactly.
        CipherCase{"aes-128", 0, 0}, CipherCase{"AES128", 0, 0}, CipherCase{"3des", 0, 0},
        CipherCase{"DESEDE", 0, 0}, CipherCase{"RC2-40 ", 0, 0}, CipherCase{"AES-128-CBC", 0, 0},
        CipherCase{"AES-12", 0, 0}, CipherCase{"", 0, 0}),
    [](const ::testing::TestParamInfo<CipherCase>& info) {
        // The names hold hyphens and spaces, which GoogleTest does not accept in a test name.
        return testsupport::NameFromText(info.param.name);
    });

}  // namespace
