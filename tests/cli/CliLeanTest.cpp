// What quorell-cli loads for each kind of barcode, as the dynamic loader
// itself reports it (LD_DEBUG=libs): a plain one needs neither OpenSSL nor
// the module, a sealed one is made in the module.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Quote;
using testsupport::TempDir;

/// The file names of the libraries the run started, as the loader names them.
std::set<std::string> Started(const std::string& args) {
    const TempDir dir;
    const testsupport::CommandResult r =
        testsupport::Run("LD_DEBUG=libs " + std::string(QUORELL_CLI) + " " + args + " -o " +
                             Quote(dir.File("code.png")) + " 2>&1 >/dev/null",
                         "hunter2\n");
    std::set<std::string> started;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("calling init: ");
        if (at != std::string::npos) {
            started.insert(line.substr(line.rfind('/') + 1));
        }
    }
    return started;
}

bool Holds(const std::set<std::string>& started, const std::string& part) {
    for (const std::string& name : started) {
        if (name.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(CliLean, APlainBarcodeStartsNeitherOpenSSLNorTheModule) {
    const std::set<std::string> plain = Started("png");
    ASSERT_TRUE(Holds(plain, "libqrencode")) << "the loader reports what it starts";
    for (const char* heavy : {"libcrypto", "libssl", "Magick", "crypto++", "quorell-cli-extras"}) {
        EXPECT_FALSE(Holds(plain, heavy)) << heavy;
    }
    const std::set<std::string> sealed =
        Started("png --cert " + Quote(cryptotest::Fixture("rsa-cert.pem")));
    EXPECT_TRUE(Holds(sealed, "quorell-cli-extras"));
    EXPECT_TRUE(Holds(sealed, "libcrypto"));
}

}  // namespace
