/*
 * Runs the openssl command-line tool and turns its text output into strings, bytes and nodes that
 * tests can compare with what the library wrote. Sealed data held in memory first goes into a file
 * of a temporary directory, because the commands read from paths. Output that looks wrong is
 * reported as a non-fatal gtest failure, so a helper carries on after it, while WitnessDecrypt
 * reports failure only through its result. WitnessParse gives a flat list in document order, and
 * Children recovers the tree from the depths.
 */
#include "support/CryptoWitness.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "core/crypto/OpenSSLInitializer.h"
#include "support/TestSupport.h"

namespace cryptotest {

// `options` goes into the command unquoted so that the shell splits it into several arguments.
// `name` is unquoted as well and must be a plain word. The empty configuration keeps the system's
// default extensions out of the certificate, and -nodes leaves the key without a passphrase, so
// later commands can read it unattended.
std::string MakeCertificate(const testsupport::TempDir& dir, const std::string& name,
                            const std::string& options) {
    const std::string cert = dir.File(name + ".pem");
    const std::string key = dir.File(name + "-key.pem");
    const int made = testsupport::Run(
                         "openssl req -config /dev/null -x509 -nodes -days 30 "
                         "-subj /CN=" +
                         name + " " + options + " -keyout " + testsupport::Quote(key) + " -out " +
                         testsupport::Quote(cert) + " 2>/dev/null")
                         .exitCode;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(made, 0) << name;
    return cert;
}

using testsupport::Quote;
using testsupport::Run;

namespace {

/// Every program that uses these witnesses runs with OpenSSL set up as the
/// application sets it up: the linker takes this file, and so this
/// environment, in with the first witness the program calls.
class OpenSSLEnvironment : public ::testing::Environment {
private:
    // Built together with the environment object and not in SetUp, so OpenSSL is ready as soon as
    // kEnvironment is initialised.
    OpenSSLInitializer m_openssl;
};

// gtest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new OpenSSLEnvironment);

/// "AB:CD:..." (possibly across lines, with spaces) to the bytes it names.
std::string HexToBytes(const std::string& text) {
    std::string bytes;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        }
    }
    // Digits are taken in pairs: "AB:CD" becomes "ABCD" and then the bytes 0xAB and 0xCD. A single
    // digit left at the end is dropped.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Without this return, substr would throw on text that is empty or all spaces.
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string Fixture(const std::string& name) {
    return std::string(QUORELL_FIXTURES_DIR) + "/crypto/" + name;
}

std::string ToString(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string WitnessThumbprint(const std::string& certPath) {
    // DER or PEM: let openssl sniff neither, try both.
    std::string out =
        Run("openssl x509 -noout -fingerprint -sha1 -in " + Quote(certPath) +
            " 2>/dev/null || openssl x509 -inform DER -noout -fingerprint -sha1 -in " +
            Quote(certPath))
            .out;
    // "sha1 Fingerprint=AB:CD:...\n"
    const std::size_t eq = out.find('=');
    EXPECT_NE(eq, std::string::npos) << out;
    std::string hex;
    // Starts after the '=' because the label has hex digits of its own, such as the "a" and "1" of
    // "sha1".
    for (char c : out.substr(eq + 1)) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex += c;
        }
    }
    // SHA-1 gives 20 bytes, hence 40 digits.
    EXPECT_EQ(hex.size(), 40u) << out;
    return hex.substr(0, 20) + "\n" + hex.substr(20);
}

std::string WitnessSubjectKeyId(const std::string& certPath) {
    const std::string out =
        Run("openssl x509 -noout -ext subjectKeyIdentifier -in " + Quote(certPath)).out;
    // "X509v3 Subject Key Identifier: \n    AB:CD:...\n"
    const std::size_t colon = out.find(": ");
    EXPECT_NE(colon, std::string::npos) << out;
    return HexToBytes(out.substr(colon + 1));
}

std::optional<std::string> WitnessDecrypt(const std::string& der, const std::string& keyPath) {
    testsupport::TempDir dir;
    const std::string path = dir.File("sealed.der");
    testsupport::WriteFile(path, der);
    const testsupport::CommandResult r = Run("openssl cms -decrypt -inform DER -binary -in " +
                                             Quote(path) + " -inkey " + Quote(keyPath));
    // A separate "nothing" keeps a failed decryption apart from content that is empty.
    if (r.exitCode != 0) {
        return std::nullopt;
    }
    return r.out;
}

std::vector<Asn1Node> WitnessParse(const std::string& der) {
    testsupport::TempDir dir;
    const std::string path = dir.File("sealed.der");
    testsupport::WriteFile(path, der);
    const testsupport::CommandResult r = Run("openssl asn1parse -inform DER -in " + Quote(path));
    EXPECT_EQ(r.exitCode, 0);

    //    23:d=3  hl=2 l=   1 prim: INTEGER           :02
    std::vector<Asn1Node> nodes;
    std::istringstream in(r.out);
    std::string text;
    while (std::getline(in, text)) {
        Asn1Node node;
        char kind[5] = {};
        // %n does not count towards sscanf's result, and it is stored only once the colon after
        // `kind` has matched. Zero with five fields read therefore means that the colon was
        // missing.
        int consumed = 0;
        if (std::sscanf(text.c_str(), " %zu:d=%d hl=%zu l=%zu %4[a-z]:%n", &node.offset,
                        &node.depth, &node.headerLength, &node.length, kind, &consumed) != 5 ||
            consumed == 0) {
            ADD_FAILURE() << "unexpected asn1parse line: " << text;
            continue;
        }
        node.constructed = std::string(kind) == "cons";
        const std::string rest = text.substr(static_cast<std::size_t>(consumed));
        // For the sample line `rest` is " INTEGER           :02", which gives the tag "INTEGER"
        // and the value "02". With no colon, the whole rest is the tag.
        const std::size_t colon = rest.find(':');
        node.tag = Trim(rest.substr(0, colon));
        node.value = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        nodes.push_back(node);
    }
    return nodes;
}

// A node's descendants follow it directly, so the walk stops at the first node no deeper than the
// parent. Depths 0, 1, 2, 1 with parent 0 give the indexes 1 and 3.
std::vector<std::size_t> Children(const std::vector<Asn1Node>& nodes, std::size_t parent) {
    std::vector<std::size_t> children;
    for (std::size_t i = parent + 1; i < nodes.size() && nodes[i].depth > nodes[parent].depth;
         ++i) {
        if (nodes[i].depth == nodes[parent].depth + 1) {
            children.push_back(i);
        }
    }
    return children;
}

}  // namespace cryptotest
