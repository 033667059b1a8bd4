/*
 * Checks that the holder of an OpenSSL object identifier accepts dotted-decimal text and refuses
 * names. Parameterized cases give one text each to a new holder and read the result back through
 * OpenSSL; the last test reuses one holder across a success, a failure and another success, since
 * a refused text must also drop what was held.
 */
#include "core/crypto/OpenSSLASN1Object.h"
#include "support/TestNames.h"

#include <string>

#include <gtest/gtest.h>
#include <openssl/objects.h>

namespace {

/// The dotted-decimal text OpenSSL gives back for the held identifier.
std::string Dotted(const OpenSSLASN1Object& object) {
    char text[128];
    // The last argument asks for numbers even where OpenSSL knows a name, so 1.2.840.113549.1.1.1
    // comes back as digits and not as rsaEncryption. The result is the length of the text, and
    // zero or less becomes an empty string.
    const int n = OBJ_obj2txt(text, sizeof text, object.GetASN1Object(), 1);
    return n > 0 ? std::string(text) : std::string();
}

struct FromTextCase {
    const char* text;
    bool parses;
};

void PrintTo(const FromTextCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class FromTextTest : public ::testing::TestWithParam<FromTextCase> {};

TEST_P(FromTextTest, OnlyDottedDecimalsParse) {
    const FromTextCase& c = GetParam();
    OpenSSLASN1Object object;
    EXPECT_EQ(object.FromText(c.text), c.parses);
    if (c.parses) {
        EXPECT_EQ(Dotted(object), c.text);
    } else {
        EXPECT_EQ(object.GetASN1Object(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OpenSSLASN1Object, FromTextTest,
    ::testing::Values(FromTextCase{"1.3.6.1.4.1.90417.1.1", true},  // Quorell's content type
                      FromTextCase{"1.2.840.113549.1.1.1", true},   // rsaEncryption, by number
                      FromTextCase{"rsaEncryption", false},         // short names are not looked up
                      FromTextCase{"RSA Encryption", false},        // nor long names
                      FromTextCase{"pkcs7-envelopedData", false}, FromTextCase{"", false},
                      FromTextCase{"3.1", false},  // the first arc is 0, 1 or 2
                      FromTextCase{"1.2a", false}, FromTextCase{"not an identifier", false}),
    [](const ::testing::TestParamInfo<FromTextCase>& info) {
        return testsupport::NameFromText(info.param.text);
    });

TEST(OpenSSLASN1Object, NewHolderIsEmpty) {
    OpenSSLASN1Object object;
    EXPECT_EQ(object.GetASN1Object(), nullptr);
}

TEST(OpenSSLASN1Object, FailedParseDropsTheHeldIdentifier) {
    OpenSSLASN1Object object;
    ASSERT_TRUE(object.FromText("1.2.840.113549.1.7.3"));
    // Compares with OpenSSL's own table, so the parse is checked by meaning and not just by
    // turning it back into text.
    EXPECT_EQ(OBJ_obj2nid(object.GetASN1Object()), NID_pkcs7_enveloped);
    EXPECT_FALSE(object.FromText("rsaEncryption"));
    EXPECT_EQ(object.GetASN1Object(), nullptr);
    EXPECT_TRUE(object.FromText("1.3.6.1.4.1.90417.1.1"));
    EXPECT_EQ(Dotted(object), "1.3.6.1.4.1.90417.1.1");
}

}  // namespace
