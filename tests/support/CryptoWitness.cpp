/*
 * Makes certificates for tests and reads certificates and DER envelopes back, mostly by running
 * the openssl command-line tool and parsing what it prints. The makers write PEM files into the
 * caller's directory and return the certificate's path; their failures are recorded as test
 * failures, not thrown. The readers of envelopes first write the bytes to a file in a temporary
 * directory of their own, which the tool then opens. The certificate with a chosen RSA exponent is
 * built in-process with libcrypto instead.
 */
#include "support/CryptoWitness.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include <memory>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "core/crypto/OpenSSLInitializer.h"
#include "support/TestSupport.h"

namespace cryptotest {

std::string MakeCertificate(const testsupport::TempDir& dir, const std::string& name,
                            const std::string& options) {
    const std::string cert = dir.File(name + ".pem");
    const std::string key = dir.File(name + "-key.pem");
    // The name and the options go into the command unquoted: options may hold several arguments,
    // and the name must be a plain word without spaces or shell characters. The empty
    // configuration keeps the machine's own openssl settings out of the certificate.
    const int made = testsupport::Run(
                         "openssl req -config /dev/null -x509 -nodes -days 30 "
                         "-subj /CN=" +
                         name + " " + options + " -keyout " + testsupport::Quote(key) + " -out " +
                         testsupport::Quote(cert) + " 2>/dev/null")
                         .exitCode;
    EXPECT_EQ(made, 0) << name;
    return cert;
}

using testsupport::Quote;
using testsupport::Run;

std::string MakeDatedCertificate(const testsupport::TempDir& dir, const std::string& name,
                                 const std::string& start, const std::string& end) {
    const std::string ca = dir.File(name + "-ca");
    const std::string cert = dir.File(name + ".pem");
    const std::string key = dir.File(name + "-key.pem");
    // The steps are joined by &&, so the first one to fail decides the exit code. mkdir fails on
    // an existing directory, so a name can be used once per TempDir. The CA's files are named
    // relative to the directory entered by cd, while the key and certificate paths are used after
    // it and so must be absolute.
    const int made =
        Run("mkdir " + Quote(ca) + " && cd " + Quote(ca) +
            " && : >index.txt && echo 01 >serial && printf "
            "'[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\nnew_certs_dir = .\n"
            "serial = serial\ndefault_md = sha256\npolicy = p\nx509_extensions = ext\n"
            "[p]\ncommonName = supplied\n"
            "[ext]\nsubjectKeyIdentifier = hash\nkeyUsage = keyEncipherment\n' >ca.cnf"
            " && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " +
            Quote(key) + " 2>/dev/null && openssl req -config /dev/null -new -key " + Quote(key) +
            " -subj /CN=" + name + " -out req.csr && openssl ca -batch -config ca.cnf -selfsign" +
            " -keyfile " + Quote(key) + " -in req.csr -startdate " + start + " -enddate " + end +
            " -notext -out " + Quote(cert) + " 2>/dev/null")
            .exitCode;
    EXPECT_EQ(made, 0) << name;
    return cert;
}

namespace {

// The free function is a template argument, so the deleter holds no state and each Owned type is
// tied to its matching OpenSSL call.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

void FreeParams(OSSL_PARAM* p) {
    OSSL_PARAM_free(p);
}
void FreeExtension(X509_EXTENSION* p) {
    X509_EXTENSION_free(p);
}

}  // namespace

// Takes the modulus from the fixture key, joins it with the wanted exponent into a new public key,
// and signs with the fixture's private key. That private key belongs to the fixture's own
// exponent, so the signature need not verify under the key in the certificate.
std::string MakeRsaCertificateWithExponent(const testsupport::TempDir& dir, const std::string& name,
                                           unsigned long exponent) {
    const std::string path = dir.File(name + ".pem");
    const Owned<BIO, BIO_free_all> keyFile(BIO_new_file(Fixture("rsa-key.pem").c_str(), "r"));
    const Owned<EVP_PKEY, EVP_PKEY_free> signer(
        keyFile ? PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr) : nullptr);
    BIGNUM* modulus = nullptr;
    // With a null pointer passed in, the call allocates the number, and n takes ownership of it
    // below.
    if (!signer || EVP_PKEY_get_bn_param(signer.get(), OSSL_PKEY_PARAM_RSA_N, &modulus) != 1) {
        ADD_FAILURE() << "cannot read the fixture key";
        // The path is returned although no certificate was written. ADD_FAILURE does not stop the
        // calling test, which goes on with a file that may not exist.
        return path;
    }
    const Owned<BIGNUM, BN_free> n(modulus);
    const Owned<BIGNUM, BN_free> e(BN_new());
    const Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> build(OSSL_PARAM_BLD_new());
    EXPECT_TRUE(e && BN_set_word(e.get(), exponent) == 1 && build &&
                OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
                OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) == 1);
    // The builder only refers to the pushed numbers until this call copies them, so n and e have
    // to be alive here.
    const Owned<OSSL_PARAM, FreeParams> params(OSSL_PARAM_BLD_to_param(build.get()));
    const Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* made = nullptr;
    // A public key needs just the modulus and the exponent, so no private parts are passed.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        ADD_FAILURE() << "cannot make the public key";
        return path;
    }
    const Owned<EVP_PKEY, EVP_PKEY_free> key(made);

    const Owned<X509, X509_free> cert(X509_new());
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // The certificate is both issuer and subject. The context keeps a pointer to it, through which
    // the key identifier is later computed from its public key, so the key must be set before the
    // extension is made.
    X509V3_set_ctx(&v3, cert.get(), cert.get(), nullptr, nullptr, 0);
    // Versions are encoded from zero, so 2 means X.509 v3, which extensions require. The validity
    // runs from now for 30 * 86400 = 2592000 seconds.
    bool built = X509_set_version(cert.get(), 2) == 1 &&
                 ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) == 1 &&
                 X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) != nullptr &&
                 X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 86400) != nullptr &&
                 X509_set_pubkey(cert.get(), key.get()) == 1 &&
                 X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                            reinterpret_cast<const unsigned char*>(name.c_str()),
                                            -1, -1, 0) == 1 &&
                 X509_set_issuer_name(cert.get(), subject) == 1;
    const Owned<X509_EXTENSION, FreeExtension> keyId(
        X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_key_identifier, "hash"));
    // The extension goes in before signing because the signature covers it. X509_add_ext stores a
    // copy, so keyId still frees its own. X509_sign returns the signature's size, hence the test
    // for more than 0 rather than for 1.
    built = built && keyId && X509_add_ext(cert.get(), keyId.get(), -1) == 1 &&
            X509_sign(cert.get(), signer.get(), EVP_sha256()) > 0;
    // If a step above failed, no file is opened, and the null pointer makes the expectation below
    // report it.
    const Owned<BIO, BIO_free_all> out(built ? BIO_new_file(path.c_str(), "w") : nullptr);
    EXPECT_TRUE(out && PEM_write_bio_X509(out.get(), cert.get()) == 1) << name;
    return path;
}

namespace {

/// Every program that uses these witnesses runs with OpenSSL set up as the
/// application sets it up: the linker takes this file, and so this
/// environment, in with the first witness the program calls.
class OpenSSLEnvironment : public ::testing::Environment {
private:
    OpenSSLInitializer m_openssl;
};

// GoogleTest takes ownership of the object and deletes it. The initializer is a member, so it is
// constructed here, during static initialization, and not in a SetUp() call.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new OpenSSLEnvironment);

/// "AB:CD:..." (possibly across lines, with spaces) to the bytes it names.
std::string HexToBytes(const std::string& text) {
    std::string bytes;
    std::string digits;
    for (char c : text) {
        // Letters a to f in ordinary words would count as digits too, so callers cut off any label
        // first.
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        }
    }
    // "AB:CD" has become "ABCD" and gives the two bytes 0xAB and 0xCD. An odd last digit is
    // dropped.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    // For "  a b " first is 2 and the last non-space is at 4, so three characters, "a b", are
    // kept. Only spaces are trimmed, not tabs or line ends.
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
    for (char c : out.substr(eq + 1)) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex += c;
        }
    }
    // A SHA-1 digest is 20 bytes, so 40 hex digits.
    EXPECT_EQ(hex.size(), 40u) << out;
    return hex.substr(0, 20) + "\n" + hex.substr(20);
}

std::string WitnessSubjectKeyId(const std::string& certPath) {
    const std::string out =
        Run("openssl x509 -noout -ext subjectKeyIdentifier -in " + Quote(certPath)).out;
    // "X509v3 Subject Key Identifier: \n    AB:CD:...\n"
    const std::size_t colon = out.find(": ");
    EXPECT_NE(colon, std::string::npos) << out;
    // The label's colon is the first one followed by a space; those between the bytes are followed
    // by digits. Starting after it keeps the label's letters out of the bytes.
    return HexToBytes(out.substr(colon + 1));
}

std::optional<std::string> WitnessDecrypt(const std::string& der, const std::string& keyPath) {
    testsupport::TempDir dir;
    const std::string path = dir.File("sealed.der");
    testsupport::WriteFile(path, der);
    // -binary keeps openssl from translating line ends in the content. An empty content gives an
    // empty string, which stays distinct from the nullopt of a failure.
    const testsupport::CommandResult r = Run("openssl cms -decrypt -inform DER -binary -in " +
                                             Quote(path) + " -inkey " + Quote(keyPath));
    if (r.exitCode != 0) {
        return std::nullopt;
    }
    return r.out;
}

std::string WitnessOutline(const std::string& der) {
    testsupport::TempDir dir;
    const std::string path = dir.File("sealed.der");
    testsupport::WriteFile(path, der);
    const testsupport::CommandResult r =
        Run("openssl cms -cmsout -print -inform DER -in " + Quote(path));
    EXPECT_EQ(r.exitCode, 0);
    std::string outline;
    std::istringstream in(r.out);
    std::string text;
    while (std::getline(in, text)) {
        //           0000 - 1c e5 bd 2f ...   .../
        const std::size_t dash = text.find(" - ");
        const std::size_t first = text.find_first_not_of(' ');
        // A dump line has exactly four hex digits before the dash: in "    0010 - 1c e5" first is
        // 4 and dash is 8, and it becomes "    0010 - ..". Other lines that contain " - " are kept
        // whole.
        if (dash != std::string::npos && first != std::string::npos && dash == first + 4 &&
            text.find_first_not_of("0123456789abcdef", first) == dash) {
            text = text.substr(0, dash) + " - ..";
        }
        outline += text + "\n";
    }
    return outline;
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
        int consumed = 0;
        // %n does not add to the result, so five fields are a full match. consumed stays 0 when
        // the colon after the kind is missing. The width of 4 leaves room for the terminating zero
        // in kind.
        if (std::sscanf(text.c_str(), " %zu:d=%d hl=%zu l=%zu %4[a-z]:%n", &node.offset,
                        &node.depth, &node.headerLength, &node.length, kind, &consumed) != 5 ||
            consumed == 0) {
            ADD_FAILURE() << "unexpected asn1parse line: " << text;
            continue;
        }
        node.constructed = std::string(kind) == "cons";
        const std::string rest = text.substr(static_cast<std::size_t>(consumed));
        const std::size_t colon = rest.find(':');
        // For " INTEGER           :02" the tag is "INTEGER" and the value "02". Without a colon
        // the whole rest becomes the tag and the value is empty.
        node.tag = Trim(rest.substr(0, colon));
        node.value = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        nodes.push_back(node);
    }
    return nodes;
}

std::vector<std::size_t> Children(const std::vector<Asn1Node>& nodes, std::size_t parent) {
    std::vector<std::size_t> children;
    // The nodes are in document order, so a subtree is the run of deeper nodes right after its
    // parent. For depths 0, 1, 2, 1 the children of node 0 are 1 and 3; node 2 is passed over as a
    // grandchild.
    for (std::size_t i = parent + 1; i < nodes.size() && nodes[i].depth > nodes[parent].depth;
         ++i) {
        if (nodes[i].depth == nodes[parent].depth + 1) {
            children.push_back(i);
        }
    }
    return children;
}

}  // namespace cryptotest
