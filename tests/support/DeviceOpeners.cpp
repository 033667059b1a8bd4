/*
 * Decrypts an envelope with several independent programs, each run as a command whose exit code
 * and output become the result. Names() lists the openers that ExpectEveryOpenerGives() goes
 * through, and Open() maps each name to its command line. NSS is kept apart from that list,
 * because it reads keys from a database that has to be built first.
 */
#include "support/DeviceOpeners.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace deviceopeners {

using testsupport::Quote;

// A name added here needs its own branch in Open(), which throws for names it does not know.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> kNames = {"openssl", "wolfssl", "bouncycastle"};
    return kNames;
}

namespace {

Opened Ran(const std::string& command) {
    const testsupport::CommandResult r = testsupport::Run(command);
    return Opened{r.exitCode, r.out};
}

}  // namespace

Opened Open(const std::string& name, const std::string& envelopePath, const std::string& certPath,
            const std::string& keyPath) {
    const std::string files = Quote(envelopePath) + " " + Quote(certPath) + " " + Quote(keyPath);
    if (name == "openssl") {
        // -recip: openssl picks the recipient named for this certificate, as
        // the other openers do, instead of trying the key on each.
        return Ran("openssl cms -decrypt -inform DER -binary -in " + Quote(envelopePath) +
                   " -recip " + Quote(certPath) + " -inkey " + Quote(keyPath));
    }
    if (name == "wolfssl") {
        return Ran(std::string(QUORELL_WOLFSSL_OPEN) + " " + files);
    }
    if (name == "bouncycastle") {
        return Ran(std::string(QUORELL_JAVA) + " -cp " + Quote(QUORELL_BC_OPEN_CLASSPATH) +
                   " BcOpen " + files);
    }
    throw std::invalid_argument("no opener " + name);
}

void ExpectEveryOpenerGives(const std::string& envelopePath, const std::string& certPath,
                            const std::string& keyPath, const std::string& expected) {
    for (const std::string& name : Names()) {
        const Opened got = Open(name, envelopePath, certPath, keyPath);
        if (got.exitCode == 77) {
            ADD_FAILURE() << name << " is built without what this envelope needs";
            // Moves on to the next opener, so the missing feature is reported once, without two
            // more failures about exit code and content.
            continue;
        }
        EXPECT_EQ(got.exitCode, 0) << name;
        EXPECT_EQ(got.content, expected) << name;
    }
}

Opened OpenWithNss(const std::string& envelopePath, const std::string& certPath,
                   const std::string& keyPath) {
    const testsupport::TempDir dir;
    const std::string db = Quote("sql:" + dir.File("nss"));
    const std::string bundle = Quote(dir.File("device.p12"));
    // The certificate and key reach the database through a PKCS #12 bundle with an empty password,
    // since pk12util imports that form. The database directory must exist before certutil creates
    // the database in it.
    const int made =
        testsupport::Run("mkdir " + Quote(dir.File("nss")) + " && certutil -N -d " + db +
                         " --empty-password && openssl pkcs12 -export -passout pass: -in " +
                         Quote(certPath) + " -inkey " + Quote(keyPath) + " -out " + bundle +
                         " && pk12util -i " + bundle + " -d " + db + " -W '' >/dev/null")
            .exitCode;
    if (made != 0) {
        return Opened{};
    }
    // The command has finished by the time this returns, so the temporary directory with the key
    // database can be removed afterwards.
    return Ran("cmsutil -D -d " + db + " -i " + Quote(envelopePath));
}

}  // namespace deviceopeners
