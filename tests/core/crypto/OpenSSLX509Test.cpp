#include "core/crypto/OpenSSLX509.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/x509.h>

#include "support/CryptoWitness.h"
#include "support/TestNames.h"
#include "support/TestSupport.h"

namespace {

using cryptotest::Fixture;
using cryptotest::WitnessThumbprint;
using testsupport::ReadFile;

struct LoadCase {
    const char* label;
    const char* fileName;                  // the name the content is saved under
    std::function<std::string()> content;  // nullptr: the file does not exist
    const char* expectedCert;              // fixture whose thumbprint results; nullptr: none
    const char* reason = "not a DER or PEM certificate";  // when none
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.label;
}

class LoadFromFileTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFromFileTest, ContentDecidesNotTheName) {
    const LoadCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.File(c.fileName);
    if (c.content) {
        testsupport::WriteFile(path, c.content());
    }

    OpenSSLX509 cert;
    const Status status = cert.LoadFromFile(path);
    const bool loaded = status.IsOk();
    EXPECT_EQ(loaded, c.expectedCert != nullptr);
    EXPECT_EQ(status.Reason(), loaded ? "" : c.reason);
    EXPECT_EQ(cert.IsValid(), loaded);
    EXPECT_EQ(cert.GetX509() != nullptr, loaded);
    if (c.expectedCert != nullptr) {
        EXPECT_EQ(cert.FormatThumbprint(), WitnessThumbprint(Fixture(c.expectedCert)));
        EXPECT_EQ(status.Reason(), "");
    } else if (c.content) {
        EXPECT_EQ(status.Reason(), "not a DER or PEM certificate");
    } else {
        EXPECT_EQ(status.Reason(), std::string("cannot be read: ") + std::strerror(ENOENT));
    }
}

std::string Read(const char* fixture) {
    return ReadFile(Fixture(fixture));
}

INSTANTIATE_TEST_SUITE_P(
    OpenSSLX509, LoadFromFileTest,
    ::testing::Values(
        LoadCase{"PemAsPem", "device.pem", [] { return Read("rsa-cert.pem"); }, "rsa-cert.pem"},
        LoadCase{"DerAsDer", "device.der", [] { return Read("rsa-cert.der"); }, "rsa-cert.pem"},
        LoadCase{"DerAsPem", "device.pem", [] { return Read("rsa-cert.der"); }, "rsa-cert.pem"},
        LoadCase{"PemAsCer", "device.cer", [] { return Read("rsa-cert.pem"); }, "rsa-cert.pem"},
        LoadCase{"PemNoExtension", "device", [] { return Read("rsa-cert.pem"); }, "rsa-cert.pem"},
        LoadCase{"KeyBeforeCertificate", "device.pem",
                 [] { return Read("rsa-key.pem") + Read("rsa-cert.pem"); }, "rsa-cert.pem"},
        LoadCase{"TextBeforePem", "device.pem",
                 [] { return "Issued to the lab printer\n" + Read("rsa-cert.pem"); },
                 "rsa-cert.pem"},
        LoadCase{"OnlyTheFirstOfTwo", "chain.pem",
                 [] { return Read("rsa-noskid-cert.pem") + Read("rsa-cert.pem"); },
                 "rsa-noskid-cert.pem"},
        LoadCase{"EcCertificate", "ec.pem", [] { return Read("ec-cert.pem"); }, "ec-cert.pem"},
        LoadCase{"KeyOnly", "key.pem", [] { return Read("rsa-key.pem"); }, nullptr},
        LoadCase{"Garbage", "device.pem", [] { return std::string("not a certificate\n"); },
                 nullptr},
        LoadCase{"TruncatedDer", "device.der", [] { return Read("rsa-cert.der").substr(0, 300); },
                 nullptr},
        LoadCase{"EmptyFile", "device.pem", [] { return std::string(); }, nullptr},
        LoadCase{"MissingFile", "missing.pem", nullptr, nullptr,
                 "cannot be read: No such file or directory"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

TEST(OpenSSLX509, NewHolderIsEmpty) {
    OpenSSLX509 cert;
    EXPECT_FALSE(cert.IsValid());
    EXPECT_EQ(cert.GetX509(), nullptr);
    EXPECT_EQ(cert.FormatThumbprint(), "Thumbprint not available.");
}

TEST(OpenSSLX509, BadFileAfterGoodLeavesTheHolderEmpty) {
    testsupport::TempDir dir;
    const std::string bad = dir.File("bad.pem");
    testsupport::WriteFile(bad, "garbage");

    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.pem")));
    EXPECT_FALSE(cert.LoadFromFile(bad));
    EXPECT_FALSE(cert.IsValid());

    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.pem")));
    EXPECT_FALSE(cert.LoadFromFile(dir.File("missing.pem")));
    EXPECT_FALSE(cert.IsValid());
}

TEST(OpenSSLX509, LoadingAnotherCertificateReplacesTheFirst) {
    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.pem")));
    ASSERT_TRUE(cert.LoadFromFile(Fixture("ec-cert.pem")));
    EXPECT_EQ(cert.FormatThumbprint(), WitnessThumbprint(Fixture("ec-cert.pem")));
}

TEST(OpenSSLX509, ResetEmptiesTheHolder) {
    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.der")));
    cert.Reset();
    EXPECT_FALSE(cert.IsValid());
    EXPECT_EQ(cert.FormatThumbprint(), "Thumbprint not available.");
    cert.Reset();
}

class ThumbprintTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ThumbprintTest, TwentyHexDigitsLineBreakTwentyMoreAsOpensslShows) {
    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture(GetParam())));
    const std::string text = cert.FormatThumbprint();
    ASSERT_EQ(text.size(), 41u);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 20) {
            EXPECT_EQ(text[i], '\n');
        } else {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[i])) &&
                        !std::islower(static_cast<unsigned char>(text[i])))
                << "position " << i << " in " << text;
        }
    }
    EXPECT_EQ(text, WitnessThumbprint(Fixture(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(OpenSSLX509, ThumbprintTest,
                         ::testing::Values("rsa-cert.pem", "rsa-cert.der", "rsa-noskid-cert.pem",
                                           "ec-cert.pem"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return testsupport::NameFromText(info.param);
                         });

using Source = OpenSSLX509::Source;

/// A PEM certificate padded with comment lines to exactly `size` bytes.
std::string PaddedPem(std::size_t size) {
    std::string text = Read("rsa-cert.pem");
    while (text.size() < size) {
        text += std::string(std::min<std::size_t>(size - text.size(), 100) - 1, 'x') + "\n";
    }
    return text;
}

/// A pipe named by its reading end's /proc entry, as a shell's `<(...)`
/// names one; what is in it is written before reading or, endlessly, while.
class TestPipe {
public:
    TestPipe() { EXPECT_EQ(::pipe2(m_fds, O_CLOEXEC), 0); }
    ~TestPipe() {
        ::close(m_fds[0]);  // an endless writer stops at EPIPE
        if (m_writer.joinable()) {
            m_writer.join();
        }
        CloseWriter();
    }
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fds[0]); }
    void Fill(const std::string& bytes) {
        EXPECT_EQ(::write(m_fds[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        CloseWriter();
    }
    void Endless() {
        m_writer = std::thread([this] {
            // SIGPIPE goes to the thread that writes: here it turns into EPIPE.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const std::string line(4096, 'y');
            while (::write(m_fds[1], line.data(), line.size()) > 0) {
            }
        });
    }

private:
    void CloseWriter() {
        if (m_fds[1] >= 0) {
            ::close(m_fds[1]);
            m_fds[1] = -1;
        }
    }

    int m_fds[2] = {-1, -1};
    std::thread m_writer;
};

struct PlaceCase {
    const char* label;
    /// Makes what stands at the path; returns the path.
    std::function<std::string(const testsupport::TempDir& dir, TestPipe& pipe)> make;
    Source source;
    const char* reason;  // nullptr: rsa-cert.pem loads
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.label;
}

std::string NamedPipe(const testsupport::TempDir& dir, TestPipe&) {
    const std::string path = dir.File("device.pem");
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

std::string PipeHoldingACertificate(const testsupport::TempDir&, TestPipe& pipe) {
    pipe.Fill(Read("rsa-cert.pem"));
    return pipe.Path();
}

std::string EndlessPipe(const testsupport::TempDir&, TestPipe& pipe) {
    pipe.Endless();
    return pipe.Path();
}

std::string Folder(const testsupport::TempDir& dir, TestPipe&) {
    return dir.Path().string();
}

std::string EndlessDevice(const testsupport::TempDir&, TestPipe&) {
    return "/dev/zero";
}

std::string FileOfSize(const testsupport::TempDir& dir, std::size_t size) {
    testsupport::WriteFile(dir.File("c.pem"), PaddedPem(size));
    return dir.File("c.pem");
}

class LoadFromPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LoadFromPlaceTest, OnlyWhatTheCallerAllowsIsReadAndNothingBlocks) {
    const PlaceCase& c = GetParam();
    testsupport::TempDir dir;
    TestPipe pipe;
    const std::string path = c.make(dir, pipe);

    auto load = std::async(std::launch::async, [&] {
        OpenSSLX509 cert;
        const Status status = cert.LoadFromFile(path, c.source);
        return std::make_pair(status.Reason(), cert.IsValid() ? cert.FormatThumbprint() : "");
    });
    const bool finished = load.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the read blocked";
    if (!finished) {
        // A writer lets a reader that waits on a named pipe go, so the test ends.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    const auto [reason, thumbprint] = load.get();
    if (c.reason == nullptr) {
        EXPECT_EQ(reason, "");
        EXPECT_EQ(thumbprint, WitnessThumbprint(Fixture("rsa-cert.pem")));
    } else {
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(thumbprint, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    OpenSSLX509, LoadFromPlaceTest,
    ::testing::Values(
        PlaceCase{"RegularFile",
                  [](const testsupport::TempDir& dir, TestPipe&) {
                      testsupport::WriteFile(dir.File("c.pem"), Read("rsa-cert.pem"));
                      return dir.File("c.pem");
                  },
                  Source::kRegularFile, nullptr},
        PlaceCase{"NamedPipeInTheWindow", NamedPipe, Source::kRegularFile, "not a regular file"},
        PlaceCase{"PipeInTheWindow", PipeHoldingACertificate, Source::kRegularFile,
                  "not a regular file"},
        PlaceCase{"PipeForTheTool", PipeHoldingACertificate, Source::kFileOrPipe, nullptr},
        PlaceCase{"EndlessPipeForTheTool", EndlessPipe, Source::kFileOrPipe,
                  "too large for a certificate"},
        PlaceCase{"Folder", Folder, Source::kRegularFile, "not a regular file"},
        PlaceCase{"FolderForTheTool", Folder, Source::kFileOrPipe, "not a regular file"},
        PlaceCase{"EndlessDevice", EndlessDevice, Source::kRegularFile, "not a regular file"},
        PlaceCase{"EndlessDeviceForTheTool", EndlessDevice, Source::kFileOrPipe,
                  "not a regular file"},
        PlaceCase{"AtTheSizeLimit",
                  [](const testsupport::TempDir& dir, TestPipe&) {
                      return FileOfSize(dir, OpenSSLX509::kMaxFileSize);
                  },
                  Source::kRegularFile, nullptr},
        PlaceCase{"OneByteOverTheLimit",
                  [](const testsupport::TempDir& dir, TestPipe&) {
                      return FileOfSize(dir, OpenSSLX509::kMaxFileSize + 1);
                  },
                  Source::kFileOrPipe, "too large for a certificate"}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.label); });

TEST(OpenSSLX509, DerAndPemFromMemoryAsFromTheirFiles) {
    for (const char* fixture : {"rsa-cert.der", "rsa-cert.pem", "ec-cert.pem"}) {
        const std::string bytes = Read(fixture);
        OpenSSLX509 cert;
        ASSERT_TRUE(cert.LoadFromMemory(bytes.data(), bytes.size())) << fixture;
        EXPECT_EQ(cert.FormatThumbprint(), WitnessThumbprint(Fixture(fixture))) << fixture;
    }
    OpenSSLX509 cert;
    const Status empty = cert.LoadFromMemory("", 0);
    EXPECT_EQ(empty.Reason(), "not a DER or PEM certificate");
}

}  // namespace

namespace {

using cryptotest::MakeCertificate;

struct SealableCase {
    const char* label;
    std::function<std::string(const testsupport::TempDir&)> path;
    const char* reason;      // empty: a password can be sealed for it
    bool noKeyEncipherment;  // a key usage that leaves key encipherment out
};

void PrintTo(const SealableCase& c, std::ostream* os) {
    *os << c.label;
}

class SealableTest : public ::testing::TestWithParam<SealableCase> {};

TEST_P(SealableTest, WhatSealingNeedsIsKnownWhenLoaded) {
    const SealableCase& c = GetParam();
    testsupport::TempDir dir;
    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(c.path(dir)));
    const Status sealable = cert.CheckSealable();
    EXPECT_EQ(sealable.Reason(), c.reason);
    EXPECT_EQ(cert.GetCaveats(std::time(nullptr)).noKeyEncipherment, c.noKeyEncipherment);
}

INSTANTIATE_TEST_SUITE_P(
    OpenSSLX509, SealableTest,
    ::testing::Values(
        SealableCase{"Rsa", [](const testsupport::TempDir&) { return Fixture("rsa-cert.pem"); }, "",
                     false},
        SealableCase{"NoSubjectKeyIdentifier",
                     [](const testsupport::TempDir&) { return Fixture("rsa-noskid-cert.pem"); },
                     "This certificate has no subject key identifier.", false},
        // keyAgreement is the usage an EC recipient needs, not keyEncipherment.
        SealableCase{"EllipticCurve",
                     [](const testsupport::TempDir&) { return Fixture("ec-cert.pem"); }, "", false},
        SealableCase{"P384",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(d, "p384",
                                                "-newkey ec -pkeyopt ec_paramgen_curve:P-384 "
                                                "-addext subjectKeyIdentifier=hash");
                     },
                     "", false},
        SealableCase{"P521",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(d, "p521",
                                                "-newkey ec -pkeyopt ec_paramgen_curve:P-521 "
                                                "-addext subjectKeyIdentifier=hash");
                     },
                     "", false},
        SealableCase{"EllipticCurveWithoutIdentifier",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(d, "ec",
                                                "-newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                                                "-addext subjectKeyIdentifier=none");
                     },
                     "This certificate has no subject key identifier.", false},
        SealableCase{"Secp256k1",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(d, "k1",
                                                "-newkey ec -pkeyopt ec_paramgen_curve:secp256k1 "
                                                "-addext subjectKeyIdentifier=hash");
                     },
                     "This certificate's key is EC on secp256k1; the device certificate must "
                     "have an RSA key or an elliptic-curve key on P-256, P-384 or P-521.",
                     false},
        SealableCase{"BrainpoolP256r1",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(
                             d, "bp",
                             "-newkey ec -pkeyopt ec_paramgen_curve:brainpoolP256r1 "
                             "-addext subjectKeyIdentifier=hash");
                     },
                     "This certificate's key is EC on brainpoolP256r1; the device certificate "
                     "must have an RSA key or an elliptic-curve key on P-256, P-384 or P-521.",
                     false},
        // P-256 itself, spelt out as parameters: no device names its curve so.
        SealableCase{"ExplicitCurveParameters",
                     [](const testsupport::TempDir& d) {
                         const std::string params = d.File("explicit.pem");
                         EXPECT_EQ(testsupport::Run("openssl ecparam -name prime256v1 "
                                                    "-param_enc explicit -out " +
                                                    testsupport::Quote(params))
                                       .exitCode,
                                   0);
                         return MakeCertificate(d, "explicit",
                                                "-newkey ec:" + testsupport::Quote(params) +
                                                    " -addext subjectKeyIdentifier=hash");
                     },
                     "This certificate's key is EC with explicit curve parameters; the device "
                     "certificate must have an RSA key or an elliptic-curve key on P-256, P-384 "
                     "or P-521.",
                     false},
        SealableCase{"Ed25519",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(d, "ed", "-newkey ed25519");
                     },
                     "This certificate's key is ED25519; the device certificate must have an "
                     "RSA key or an elliptic-curve key on P-256, P-384 or P-521.",
                     false},
        SealableCase{"Ed448",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(d, "ed448",
                                                "-newkey ed448 -addext subjectKeyIdentifier=hash");
                     },
                     "This certificate's key is ED448; the device certificate must have an "
                     "RSA key or an elliptic-curve key on P-256, P-384 or P-521.",
                     false},
        SealableCase{"Dsa",
                     [](const testsupport::TempDir& d) {
                         const std::string params = d.File("dsa.pem");
                         EXPECT_EQ(testsupport::Run("openssl genpkey -genparam -algorithm DSA "
                                                    "-pkeyopt dsa_paramgen_bits:1024 -out " +
                                                    testsupport::Quote(params) + " 2>/dev/null")
                                       .exitCode,
                                   0);
                         return MakeCertificate(d, "dsa",
                                                "-newkey dsa:" + testsupport::Quote(params) +
                                                    " -addext subjectKeyIdentifier=hash");
                     },
                     "This certificate's key is DSA; the device certificate must have an RSA key "
                     "or an elliptic-curve key on P-256, P-384 or P-521.",
                     false},
        SealableCase{"NoKeyUsageAllowsAll",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(
                             d, "any", "-newkey rsa:2048 -addext subjectKeyIdentifier=hash");
                     },
                     "", false},
        // The envelope's key would be the padded content key in clear.
        SealableCase{"ExponentOne",
                     [](const testsupport::TempDir& d) {
                         return cryptotest::MakeRsaCertificateWithExponent(d, "e1", 1);
                     },
                     OpenSSLX509::kWeakExponent, false},
        SealableCase{"ExponentEven",
                     [](const testsupport::TempDir& d) {
                         return cryptotest::MakeRsaCertificateWithExponent(d, "e65536", 65536);
                     },
                     OpenSSLX509::kWeakExponent, false},
        SealableCase{"ExponentThree",
                     [](const testsupport::TempDir& d) {
                         return cryptotest::MakeRsaCertificateWithExponent(d, "e3", 3);
                     },
                     "", false},
        SealableCase{"Rsa512",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(
                             d, "short", "-newkey rsa:512 -addext subjectKeyIdentifier=hash");
                     },
                     OpenSSLX509::kShortKey, false},
        SealableCase{"Rsa1023",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(
                             d, "short", "-newkey rsa:1023 -addext subjectKeyIdentifier=hash");
                     },
                     OpenSSLX509::kShortKey, false},
        // Sealed for, with a warning.
        SealableCase{"Rsa1024",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(
                             d, "short", "-newkey rsa:1024 -addext subjectKeyIdentifier=hash");
                     },
                     "", false},
        SealableCase{"SigningOnly",
                     [](const testsupport::TempDir& d) {
                         return MakeCertificate(d, "sign",
                                                "-newkey rsa:2048 -addext subjectKeyIdentifier=hash"
                                                " -addext keyUsage=digitalSignature");
                     },
                     "", true}),
    [](const ::testing::TestParamInfo<SealableCase>& info) { return info.param.label; });

TEST(OpenSSLX509, ExpiryIsTakenFromTheCertificateAtTheGivenTime) {
    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.pem")));
    std::tm end{};
    ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notAfter(cert.GetX509()), &end), 1);
    const std::time_t notAfter = timegm(&end);
    EXPECT_FALSE(cert.GetCaveats(notAfter - 1).expired);
    EXPECT_FALSE(cert.GetCaveats(notAfter).expired);
    EXPECT_TRUE(cert.GetCaveats(notAfter + 1).expired);

    OpenSSLX509 none;
    EXPECT_FALSE(none.GetCaveats(notAfter + 1).expired);
    EXPECT_EQ(none.CheckSealable().Reason(), OpenSSLX509::kNoCertificate);
}

}  // namespace
