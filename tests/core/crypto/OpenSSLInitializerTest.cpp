#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

using testsupport::Quote;

// Read, this configuration allows only FIPS algorithms, which the default
// provider does not offer: no cipher can be fetched.
const char* const kFipsOnly =
    "openssl_conf = openssl_init\n"
    "[openssl_init]\n"
    "alg_section = evp_properties\n"
    "[evp_properties]\n"
    "default_properties = fips=yes\n";

struct Case {
    const char* name;
    int guards;
    std::string reason;  // "-": no text
    std::string cipher;  // fetched under kFipsOnly, or refused
};

class OpenSSLInitializerTest : public testing::TestWithParam<Case> {};

// The probe runs in a process of its own: this test program sets OpenSSL up
// for its other tests. Without a guard both checks see the difference.
TEST_P(OpenSSLInitializerTest, LoadsErrorStringsAndReadsNoConfigurationFile) {
    const Case& c = GetParam();
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("openssl.cnf"), kFipsOnly);
    const testsupport::CommandResult r =
        testsupport::Run("OPENSSL_CONF=" + Quote(dir.File("openssl.cnf")) + " " +
                         Quote(QUORELL_OPENSSL_PROBE) + " " + std::to_string(c.guards));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.reason + "\n" + c.cipher + "\n");
}

INSTANTIATE_TEST_SUITE_P(Guards, OpenSSLInitializerTest,
                         testing::Values(Case{"None", 0, "-", "refused"},
                                         Case{"One", 1, "no content", "fetched"},
                                         // a second guard is harmless
                                         Case{"Two", 2, "no content", "fetched"}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
