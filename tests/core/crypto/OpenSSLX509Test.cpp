/*
 * Exercises the certificate holder from loading to the questions asked before sealing a password.
 * Parameterized tables cover what a file contains, what kind of place the path names, which other
 * kind of key or bundle was chosen by mistake, and which keys can be sealed for. Most cases build
 * their input in a temporary folder, by the openssl tool where no fixture fits, then compare the
 * Status reason and the thumbprint. A failed load must leave the holder empty, and a refused key
 * must leave no copy of its bytes in memory, which a scan of the process checks.
 */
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
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/x509.h>

#include "core/util/SecureWipe.h"
#include "support/CryptoWitness.h"
#include "support/MemoryScan.h"
#include "support/TestNames.h"
#include "support/TestSupport.h"

namespace {

using cryptotest::Fixture;
using cryptotest::WitnessThumbprint;
using testsupport::ReadFile;

// One file content under one name. The name and the content often disagree on purpose, as with DER
// bytes saved as device.pem, because the loader has to go by the bytes.
struct LoadCase {
    const char* label;
    const char* fileName;                  // the name the content is saved under
    std::function<std::string()> content;  // nullptr: the file does not exist
    const char* expectedCert;              // fixture whose thumbprint results; nullptr: none
    const char* reason = "not a DER or PEM certificate";  // when none
};

// GoogleTest finds this by argument-dependent lookup and shows the label in failure messages
// instead of the struct's raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.label;
}

class LoadFromFileTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFromFileTest, ContentDecidesNotTheName) {
    const LoadCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.File(c.fileName);
    // An empty function leaves the path unwritten, so the load meets a file that is missing from a
    // folder that exists.
    if (c.content) {
        testsupport::WriteFile(path, c.content());
    }

    OpenSSLX509 cert;
    const Status status = cert.LoadFromFile(path);
    const bool loaded = status.IsOk();
    // The expected outcome follows from the case: a named fixture means success, nullptr means
    // refusal. IsOk, IsValid and a non-null GetX509 must then agree, so that no caller sees a
    // certificate after a failed load or none after a good one.
    EXPECT_EQ(loaded, c.expectedCert != nullptr);
    EXPECT_EQ(status.Reason(), loaded ? "" : c.reason);
    EXPECT_EQ(cert.IsValid(), loaded);
    EXPECT_EQ(cert.GetX509() != nullptr, loaded);
    if (c.expectedCert != nullptr) {
        // A thumbprint is taken over the certificate's DER form, so DER input can be compared with
        // the PEM fixture of the same certificate. For two certificates in one file it also tells
        // which of them was kept.
        EXPECT_EQ(cert.FormatThumbprint(), WitnessThumbprint(Fixture(c.expectedCert)));
        EXPECT_EQ(status.Reason(), "");
    } else if (!c.content) {
        // Ties the reason to the system's error for a missing file; the case's literal alone would
        // not say which errno it stands for.
        EXPECT_EQ(status.Reason(), std::string("cannot be read: ") + std::strerror(ENOENT));
    }
}

std::string Read(const char* fixture) {
    return ReadFile(Fixture(fixture));
}

// The first five cases cross both encodings with matching, misleading and absent extensions. The
// next ones put a key, plain text or a second certificate around the wanted block: whatever comes
// before the first certificate is skipped, and what follows it is ignored. The rest must fail, and
// a lone private key gets a reason of its own instead of the general one.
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
        LoadCase{"KeyOnly", "key.pem", [] { return Read("rsa-key.pem"); }, nullptr,
                 "this is a private key, not a certificate: choose the device's certificate, "
                 "never its key"},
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
    // An empty holder answers with this fixed text, so callers can show the result without asking
    // IsValid first.
    EXPECT_EQ(cert.FormatThumbprint(), "Thumbprint not available.");
}

// Covers two ways to fail, content that does not parse and a file that cannot be read. The good
// certificate is loaded again in between; without that, the second check would pass on a holder
// the first failure had already emptied.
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

// The two fixtures have different keys and thus different thumbprints, so the final comparison
// shows that the second certificate is held and not the first.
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
    // Resetting an empty holder has to be harmless. Nothing is asserted after it: a crash or a
    // sanitizer report would be the failure.
    cert.Reset();
}

class ThumbprintTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ThumbprintTest, TwentyHexDigitsLineBreakTwentyMoreAsOpensslShows) {
    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture(GetParam())));
    const std::string text = cert.FormatThumbprint();
    // Two halves of 20 digits and one line break make 41 characters. The 40 digits stand for 20
    // bytes, the length of a SHA-1 digest.
    ASSERT_EQ(text.size(), 41u);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 20) {
            EXPECT_EQ(text[i], '\n');
        } else {
            // isxdigit accepts both letter cases, so the second test narrows the set to 0-9 and
            // A-F. The casts matter because these functions are undefined for a negative char.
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
                             // Test names may hold only letters, digits and underscores and must
                             // be unique within the suite, while the fixture names contain dots
                             // and dashes.
                             return testsupport::NameFromText(info.param);
                         });

using Source = OpenSSLX509::Source;

/// A PEM certificate padded with comment lines to exactly `size` bytes.
std::string PaddedPem(std::size_t size) {
    // The padding goes after the certificate, so the block itself stays intact and only the file's
    // size changes. A size below the fixture's own length returns the fixture unpadded.
    std::string text = Read("rsa-cert.pem");
    while (text.size() < size) {
        // Each line takes at most 100 bytes with its line break: 250 missing bytes become lines of
        // 100, 100 and 50. With one byte missing the count of x is 0 and a bare line break fills
        // it. The loop condition keeps the minimum at 1 or more, so the subtraction cannot wrap.
        text += std::string(std::min<std::size_t>(size - text.size(), 100) - 1, 'x') + "\n";
    }
    return text;
}

/// A pipe named by its reading end's /proc entry, as a shell's `<(...)`
/// names one; what is in it is written before reading or, endlessly, while.
class TestPipe {
public:
    // O_CLOEXEC keeps programs started meanwhile from inheriting the ends. An inherited writing
    // end would stay open there, and the reader would wait for an end of file that does not come.
    TestPipe() { EXPECT_EQ(::pipe2(m_fds, O_CLOEXEC), 0); }
    // The order matters. Closing the reading end makes a blocked or later write fail, which ends
    // the writer's loop; only then can join return. The writing end is closed last because the
    // thread uses that descriptor until it has finished.
    ~TestPipe() {
        ::close(m_fds[0]);  // an endless writer stops at EPIPE
        if (m_writer.joinable()) {
            m_writer.join();
        }
        CloseWriter();
    }
    // A copy would hold the same descriptor numbers and close them a second time.
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    // Opening this entry gives another reading end of the same pipe. The path means something only
    // inside this process and while m_fds[0] is open, so the object must outlive the load.
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fds[0]); }
    // Writes everything before anybody reads, so the bytes must fit in the pipe's buffer or the
    // call would block; a single certificate does. Closing the writing end afterwards lets the
    // reader reach the end of the file after the last byte.
    void Fill(const std::string& bytes) {
        EXPECT_EQ(::write(m_fds[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        CloseWriter();
    }
    // Keeps writing from a thread of its own and does not close the end, so the reader meets no
    // end of file and has to stop by itself. Call it at most once per object: assigning to a
    // thread that is still joinable terminates the program.
    void Endless() {
        m_writer = std::thread([this] {
            // SIGPIPE goes to the thread that writes: here it turns into EPIPE.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            // The mask belongs to this thread alone, so the other tests keep the process's usual
            // signal handling. Unblocked, SIGPIPE would by default end the whole test program when
            // the reading end closes.
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const std::string line(4096, 'y');
            // All the work is in the condition. The write blocks while the buffer is full and
            // returns -1 once no reading end is left, which is the way out.
            while (::write(m_fds[1], line.data(), line.size()) > 0) {
            }
        });
    }

private:
    // Can be called twice: Fill closes the end early and the destructor comes here again. Setting
    // -1 prevents a second close, which could hit an unrelated file that has been given the same
    // number since.
    void CloseWriter() {
        if (m_fds[1] >= 0) {
            ::close(m_fds[1]);
            m_fds[1] = -1;
        }
    }

    int m_fds[2] = {-1, -1};
    std::thread m_writer;
};

// One kind of place a path can name, with what the caller allows there. The same place often
// appears with both sources, to show which refusals depend on the caller and which do not.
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

// No one opens the writing side. A plain open for reading would wait for a writer without end, so
// this case shows that the loader notices the pipe without blocking on it.
std::string NamedPipe(const testsupport::TempDir& dir, TestPipe&) {
    const std::string path = dir.File("device.pem");
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

// The certificate is whole and readable here, so a refusal under kRegularFile is about the kind of
// place and not about the content.
std::string PipeHoldingACertificate(const testsupport::TempDir&, TestPipe& pipe) {
    pipe.Fill(Read("rsa-cert.pem"));
    return pipe.Path();
}

// Being a pipe, this passes the check on the kind of place under kFileOrPipe; the size limit alone
// has to stop the read.
std::string EndlessPipe(const testsupport::TempDir&, TestPipe& pipe) {
    pipe.Endless();
    return pipe.Path();
}

std::string Folder(const testsupport::TempDir& dir, TestPipe&) {
    return dir.Path().string();
}

// A character device that yields zeros without end. It is neither a regular file nor a pipe, so
// both sources refuse it.
std::string EndlessDevice(const testsupport::TempDir&, TestPipe&) {
    return "/dev/zero";
}

// The content is a loadable certificate at either size asked for below, so the size is the one
// thing that can cause a refusal.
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

    // Loads in another thread so that a blocked read fails the test instead of hanging it. The
    // launch policy is needed: a deferred task would not start until get, and wait_for would
    // report it as deferred at once. The lambda borrows path and c, and the pipe must stay open
    // too; all are declared before the future, whose destructor waits for the task before they go.
    auto load = std::async(std::launch::async, [&] {
        OpenSSLX509 cert;
        const Status status = cert.LoadFromFile(path, c.source);
        // Hands back plain strings, since the certificate itself ends with the lambda. An empty
        // thumbprint stands for an empty holder, which keeps the placeholder text out of the
        // comparison.
        return std::make_pair(status.Reason(), cert.IsValid() ? cert.FormatThumbprint() : "");
    });
    const bool finished = load.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the read blocked";
    if (!finished) {
        // A writer lets a reader that waits on a named pipe go, so the test ends.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // With O_NONBLOCK, opening a named pipe for writing fails at once if nobody is reading, so
        // this rescue cannot block in turn. Opening and closing is enough: the waiting open
        // returns and the read then sees the end of the file.
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Comes after the rescue above because get waits for the task without a time limit.
    const auto [reason, thumbprint] = load.get();
    if (c.reason == nullptr) {
        EXPECT_EQ(reason, "");
        EXPECT_EQ(thumbprint, WitnessThumbprint(Fixture("rsa-cert.pem")));
    } else {
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(thumbprint, "");
    }
}

// Pipes are accepted for kFileOrPipe and refused for kRegularFile, while folders and devices are
// refused for both. The size limit is inclusive: a file of exactly kMaxFileSize bytes loads and
// one byte more does not, whichever kind of source the caller allows.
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
                      // The padded file ends in comment lines, so this also shows that text after
                      // the certificate does no harm.
                      return FileOfSize(dir, OpenSSLX509::kMaxFileSize);
                  },
                  Source::kRegularFile, nullptr},
        PlaceCase{"OneByteOverTheLimit",
                  [](const testsupport::TempDir& dir, TestPipe&) {
                      return FileOfSize(dir, OpenSSLX509::kMaxFileSize + 1);
                  },
                  Source::kFileOrPipe, "too large for a certificate"}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.label); });

// Memory input has no name and no place to check, so the bytes alone decide between the two
// encodings, and the thumbprint must equal the one of the file they came from.
TEST(OpenSSLX509, DerAndPemFromMemoryAsFromTheirFiles) {
    for (const char* fixture : {"rsa-cert.der", "rsa-cert.pem", "ec-cert.pem"}) {
        const std::string bytes = Read(fixture);
        OpenSSLX509 cert;
        ASSERT_TRUE(cert.LoadFromMemory(bytes.data(), bytes.size())) << fixture;
        EXPECT_EQ(cert.FormatThumbprint(), WitnessThumbprint(Fixture(fixture))) << fixture;
    }
    OpenSSLX509 cert;
    // Zero bytes are refused with the general reason, the same as for an empty file.
    const Status empty = cert.LoadFromMemory("", 0);
    EXPECT_EQ(empty.Reason(), "not a DER or PEM certificate");
}

// What a file that is no certificate gets told, made by openssl as its
// owner would make it. The reasons are spelled out here, not taken from the
// code under test.
const char kKeyFile[] =
    "this is a private key, not a certificate: choose the device's certificate, never its key";
// Covers both the general public key form and the RSA-only form, each in PEM and DER.
const char kPublicKeyFile[] =
    "this is a public key alone, not a certificate: choose the device's certificate";
const char kRequestFile[] =
    "this is a certificate request, not a certificate: choose the certificate issued for it";
const char kPkcs12File[] =
    "this is a PKCS #12 bundle, not a certificate: export the certificate alone (openssl pkcs12 "
    "-nokeys -clcerts)";
// Expected where the PKCS #7 structure carries certificates, so that the advice to export one can
// be followed. A signed message without certificates gets the next text instead.
const char kBundleFile[] =
    "this is a PKCS #7 bundle, not a certificate: export the device's certificate alone "
    "(openssl pkcs7 -print_certs)";
const char kMessageFile[] = "this is a PKCS #7 or CMS message, not a certificate";
// The fallback for whatever is not recognized, including damaged certificate blocks and curve
// parameters without a key.
const char kNoCertificate[] = "not a DER or PEM certificate";

// A shell script that produces one wrong kind of file, and the exact reason its owner should read.
struct KindCase {
    const char* label;
    /// Writes $OUT; $KEY, $ECKEY and $CERT are the RSA key, the EC key and
    /// the RSA certificate fixtures.
    const char* make;
    const char* reason;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.label;
}

/// Runs the shell `script` in `dir` with the variables `assignments`
/// ("A=… B=…", quoted) set; fails the test when it fails.
void RunIn(const testsupport::TempDir& dir, const std::string& assignments, const char* script) {
    // Builds: cd 'folder' && OUT='...' KEY='...' sh -ec 'script' 2>/dev/null. The assignments
    // reach that one shell only, and the script sees them as $OUT and $KEY because its quoting
    // keeps the outer shell from expanding them. The -e stops at a failing command, though in a
    // pipeline the last command's status counts. Helper files such as p.pem land in the temporary
    // folder thanks to the cd.
    const std::string command = "cd " + testsupport::Quote(dir.Path().string()) + " && " +
                                assignments + " sh -ec " + testsupport::Quote(script) +
                                " 2>/dev/null";
    EXPECT_EQ(testsupport::Run(command).exitCode, 0) << script;
}

/// Runs `make` as KindCase says in `dir` and returns the file it wrote.
std::string MakeFile(const testsupport::TempDir& dir, const char* make) {
    // The name ends in .cer whatever the script writes, so it gives the loader no hint about the
    // real kind.
    const std::string out = dir.File("device.cer");
    RunIn(dir,
          "OUT=" + testsupport::Quote(out) + " KEY=" + testsupport::Quote(Fixture("rsa-key.pem")) +
              " ECKEY=" + testsupport::Quote(Fixture("ec-key.pem")) +
              " CERT=" + testsupport::Quote(Fixture("rsa-cert.pem")),
          make);
    return out;
}

class FileKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKindTest, WhatTheFileIsInsteadIsTheReason) {
    const KindCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = MakeFile(dir, c.make);

    OpenSSLX509 cert;
    // Starts from a good certificate so that the check below shows the refusal emptying the
    // holder, and not just a holder that was empty all along.
    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.pem")));
    EXPECT_EQ(cert.LoadFromFile(path).Reason(), c.reason);
    EXPECT_FALSE(cert.IsValid());
    // The same bytes from memory, as the sheet reads them.
    const std::string bytes = ReadFile(path);
    // File and memory loading have to agree on the reason, or the same mistake would be explained
    // in two ways depending on how the certificate was given.
    EXPECT_EQ(cert.LoadFromMemory(bytes.data(), bytes.size()).Reason(), c.reason);
    EXPECT_FALSE(cert.IsValid());
}

// Keys come in their general, traditional and encrypted forms, mostly as both PEM and DER, because
// each form is laid out differently and has to be recognized by itself. Mixed files test
// precedence: a key followed by a request counts as a key, and a curve's parameters count as
// nothing unless a key follows. The three-prime case ends in a grep on the structure's version, so
// the script fails if openssl did not write the intended form.
INSTANTIATE_TEST_SUITE_P(
    OpenSSLX509, FileKindTest,
    ::testing::Values(
        KindCase{"RsaKeyPem", "openssl genpkey -algorithm RSA -out \"$OUT\"", kKeyFile},
        KindCase{"RsaKeyDer", "openssl genpkey -algorithm RSA -outform DER -out \"$OUT\"",
                 kKeyFile},
        KindCase{"EcKeyPem",
                 "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out \"$OUT\"",
                 kKeyFile},
        KindCase{"EcKeyDer",
                 "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -outform DER "
                 "-out \"$OUT\"",
                 kKeyFile},
        KindCase{"Ed25519KeyPem", "openssl genpkey -algorithm ed25519 -out \"$OUT\"", kKeyFile},
        KindCase{"RsaTraditionalKeyPem", "openssl rsa -in \"$KEY\" -traditional -out \"$OUT\"",
                 kKeyFile},
        KindCase{"RsaTraditionalKeyDer", "openssl rsa -in \"$KEY\" -outform DER -out \"$OUT\"",
                 kKeyFile},
        // Three primes: PKCS #1's second version, as genpkey writes it in DER.
        KindCase{"RsaMultiPrimeTraditionalKeyDer",
                 "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_primes:3 -outform DER -out "
                 "\"$OUT\" && openssl asn1parse -inform DER -in \"$OUT\" | sed -n 2p | grep -q "
                 "':01$'",
                 kKeyFile},
        KindCase{"EcTraditionalKeyPem", "openssl ec -in \"$ECKEY\" -out \"$OUT\"", kKeyFile},
        KindCase{"EcTraditionalKeyDer", "openssl ec -in \"$ECKEY\" -outform DER -out \"$OUT\"",
                 kKeyFile},
        KindCase{"EcTraditionalKeyWithoutPublicKeyDer",
                 "openssl ec -in \"$ECKEY\" -no_public -outform DER -out \"$OUT\"", kKeyFile},
        KindCase{"DsaTraditionalKeyPem",
                 "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 "
                 "-out p.pem && openssl genpkey -paramfile p.pem -out k.pem && "
                 "openssl pkey -in k.pem -traditional -out \"$OUT\"",
                 kKeyFile},
        KindCase{"DsaTraditionalKeyDer",
                 "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 "
                 "-out p.pem && openssl genpkey -paramfile p.pem -outform DER -out \"$OUT\"",
                 kKeyFile},
        // What `openssl ecparam -genkey` writes: the curve's block, then the key.
        KindCase{"EcParametersThenKeyPem", "openssl ecparam -name prime256v1 -genkey -out \"$OUT\"",
                 kKeyFile},
        KindCase{"EncryptedPkcs8KeyPem",
                 "openssl pkcs8 -topk8 -in \"$KEY\" -v2 aes-128-cbc -passout pass:secret "
                 "-out \"$OUT\"",
                 kKeyFile},
        KindCase{"EncryptedPkcs8KeyDer",
                 "openssl pkcs8 -topk8 -in \"$KEY\" -v2 aes-128-cbc -passout pass:secret "
                 "-outform DER -out \"$OUT\"",
                 kKeyFile},
        KindCase{"EncryptedTraditionalKeyPem",
                 "openssl rsa -in \"$KEY\" -traditional -aes128 -passout pass:secret "
                 "-out \"$OUT\"",
                 kKeyFile},
        KindCase{"KeyThenRequestPem",
                 "openssl req -new -key \"$KEY\" -subj /CN=device -out r.pem && "
                 "cat \"$KEY\" r.pem > \"$OUT\"",
                 kKeyFile},
        KindCase{"RequestPem", "openssl req -new -key \"$KEY\" -subj /CN=device -out \"$OUT\"",
                 kRequestFile},
        KindCase{"RequestDer",
                 "openssl req -new -key \"$ECKEY\" -subj /CN=device -outform DER -out \"$OUT\"",
                 kRequestFile},
        KindCase{"Pkcs12Der",
                 "openssl pkcs12 -export -in \"$CERT\" -inkey \"$KEY\" -passout pass:secret "
                 "-out \"$OUT\"",
                 kPkcs12File},
        KindCase{"Pkcs12InClearDer",
                 "openssl pkcs12 -export -in \"$CERT\" -inkey \"$KEY\" -keypbe NONE -certpbe "
                 "NONE -nomac -passout pass: -out \"$OUT\"",
                 kPkcs12File},
        KindCase{"PublicKeyPem", "openssl pkey -in \"$KEY\" -pubout -out \"$OUT\"", kPublicKeyFile},
        KindCase{"PublicKeyDer", "openssl pkey -in \"$ECKEY\" -pubout -outform DER -out \"$OUT\"",
                 kPublicKeyFile},
        KindCase{"RsaPublicKeyPem", "openssl rsa -in \"$KEY\" -RSAPublicKey_out -out \"$OUT\"",
                 kPublicKeyFile},
        KindCase{"RsaPublicKeyDer",
                 "openssl rsa -in \"$KEY\" -RSAPublicKey_out -outform DER -out \"$OUT\"",
                 kPublicKeyFile},
        KindCase{"Pkcs7BundlePem", "openssl crl2pkcs7 -nocrl -certfile \"$CERT\" -out \"$OUT\"",
                 kBundleFile},
        KindCase{"Pkcs7BundleDer",
                 "openssl crl2pkcs7 -nocrl -certfile \"$CERT\" -outform DER -out \"$OUT\"",
                 kBundleFile},
        KindCase{"EnvelopePem",
                 "echo pw | openssl cms -encrypt -aes128 -outform PEM -out \"$OUT\" \"$CERT\"",
                 kMessageFile},
        KindCase{"EnvelopeDer",
                 "echo pw | openssl cms -encrypt -aes128 -outform DER -out \"$OUT\" \"$CERT\"",
                 kMessageFile},
        KindCase{"SignatureWithoutCertificatesDer",
                 "echo pw | openssl cms -sign -nocerts -signer \"$CERT\" -inkey \"$KEY\" "
                 "-outform DER -out \"$OUT\"",
                 kMessageFile},
        KindCase{"EcParametersPem", "openssl ecparam -name prime256v1 -out \"$OUT\"",
                 kNoCertificate},
        KindCase{"EcParametersDer", "openssl ecparam -name prime256v1 -outform DER -out \"$OUT\"",
                 kNoCertificate},
        KindCase{"BrokenCertificateBlockPem",
                 "printf -- '-----BEGIN CERTIFICATE-----\\nMAMCAQA=\\n-----END CERTIFICATE-----\\n'"
                 " > \"$OUT\"",
                 kNoCertificate},
        // A sequence holding only a version number is shaped as no key.
        KindCase{"VersionAloneDer", "printf '\\060\\003\\002\\001\\000' > \"$OUT\"",
                 kNoCertificate},
        KindCase{"JunkText", "echo 'not a certificate' > \"$OUT\"", kNoCertificate},
        KindCase{"Empty", ": > \"$OUT\"", kNoCertificate}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.label); });

// A file with a private key in it, plus a second script that cuts out the bytes to search for. The
// reason defaults to the private key text; the case whose file also holds a certificate sets it to
// empty, because that load succeeds.
struct LeftoverCase {
    const char* label;
    const char* make;  // as KindCase's
    /// Writes to $SECRET some of the key's private bytes as DER holds them,
    /// from $KEY, the file made, in the same folder.
    const char* secret;
    const char* reason = kKeyFile;
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.label;
}

/// The line in the middle of a PEM file's first block: far from its last
/// line, whose base64 OpenSSL's own decoder keeps in memory it frees.
std::string_view MiddleLine(std::string_view pem) {
    // Skips any comment lines before the block. The caller must have found a BEGIN line already,
    // since substr throws when find returns npos. Working on views is deliberate: a copied line
    // would itself be found by the memory scan.
    pem = pem.substr(pem.find("-----BEGIN"));
    pem = pem.substr(0, pem.find("-----END"));
    std::size_t start = 0;
    // Steps over half of the line breaks. With a BEGIN line and 26 lines of base64 there are 27
    // breaks, so 13 steps lead to the thirteenth base64 line, which is a full one.
    for (std::size_t lines = std::count(pem.begin(), pem.end(), '\n') / 2; lines > 0; --lines) {
        start = pem.find('\n', start) + 1;
    }
    return pem.substr(start, pem.find('\n', start) - start);
}

class KeyLeftoverTest : public ::testing::TestWithParam<LeftoverCase> {};

// A key chosen by mistake is refused and leaves no copy of its bytes behind,
// neither from reading the file nor from telling what it is.
TEST_P(KeyLeftoverTest, ARefusedKeyLeavesNoCopyOfItsBytes) {
    // Where the process's memory cannot be inspected, finding no copies would prove nothing, so
    // the test is skipped and not passed.
    if (const std::string why = testsupport::WhyLeftoversCannotBeSeen(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const LeftoverCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = MakeFile(dir, c.make);
    const std::string secretPath = dir.File("secret");
    // The secret is cut out by a separate process and goes straight to a file, so this step puts
    // no key bytes into the memory scanned later. KEY now names the file just made, not the
    // fixture.
    RunIn(dir, "SECRET=" + testsupport::Quote(secretPath) + " KEY=" + testsupport::Quote(path),
          c.secret);
    // The views below point into this object, and each scan is given it along with the pattern. It
    // therefore has to live until the last scan, and the patterns must stay views: copying them
    // into strings would add matches.
    testsupport::SecretNeedle needle;
    const std::string_view file = needle.HoldFile(path);
    const std::string_view secret = needle.HoldFile(secretPath);
    ASSERT_GE(file.size(), 100u);
    // A failed or short cut would give a pattern that matches by accident or means nothing. The
    // scripts aim at 48 bytes for RSA and 32 for EC, well above this floor.
    ASSERT_GE(secret.size(), 24u);
    // The order counts: the key's own bytes come first and the file's pattern second, which the
    // trial scan below takes as patterns[1].
    std::vector<std::string_view> patterns = {secret};
    if (file.find("-----BEGIN") != std::string_view::npos) {
        patterns.push_back(MiddleLine(file));
        // PEM writes base64 in lines of 64 characters, so another length means that the middle
        // line was missed.
        ASSERT_EQ(patterns.back().size(), 64u);
    } else {
        // DER has no lines, so 32 bytes from the middle serve as the file's pattern, away from the
        // headers that many keys share.
        patterns.push_back(file.substr(file.size() / 2, 32));
    }
    {
        // The scan finds the file's pattern in a copy made here, in one allocation.
        std::string copy(file);
        // Declared after the copy and thus destroyed before it, so the bytes are wiped while the
        // string still owns them. Without the wipe, the freed copy would be found by the scans
        // that follow and blamed on the loader.
        const ScopedWipe<std::string> wipe(copy);
        // Proves that the scan can see a copy at all; otherwise the zeros expected below would
        // also come from a scan that finds nothing.
        EXPECT_GE(testsupport::Total(testsupport::ScanMemory(patterns[1], needle)), 1);
    }

    // Stays alive during the scans, so bytes still held by the certificate object count as well as
    // those in freed memory.
    OpenSSLX509 cert;
    EXPECT_EQ(cert.LoadFromFile(path).Reason(), c.reason);
    // Searches for both forms because they show different leftovers: the file's pattern betrays
    // the read buffer, the key's bytes a decoded copy. For a PEM file these differ, since one is
    // base64 text and the other is binary.
    for (const std::string_view pattern : patterns) {
        const testsupport::Copies left = testsupport::ScanMemory(pattern, needle);
        EXPECT_EQ(testsupport::Total(left), 0)
            << (pattern == secret ? "the key's own bytes:" : "the file's bytes:")
            << testsupport::Describe(left);
    }
}

// The secrets: the middle of an RSA key's PKCS #1 form, within its primes
// and private exponent; an EC key's private number.
constexpr char kRsaSecret[] =
    "openssl rsa -in \"$KEY\" -outform DER | tail -c +600 | head -c 48 > \"$SECRET\"";
// Fits P-256 only. The structure starts with 7 bytes of headers and version, then come the 32
// bytes of the private number: the first 39 bytes are kept, and of these the last 32.
constexpr char kEcSecret[] =
    "openssl ec -in \"$KEY\" -no_public -outform DER | head -c 39 | tail -c 32 > \"$SECRET\"";

// In the large file the comment lines take 15 bytes each, so about 10,500 bytes precede the key
// and 12,000 follow it. Each time such a buffer grows, an old block holding part of the file could
// be left behind. The last case loads successfully, which shows that the key must also vanish when
// no refusal is reported.
INSTANTIATE_TEST_SUITE_P(
    OpenSSLX509, KeyLeftoverTest,
    ::testing::Values(
        LeftoverCase{"RsaKeyPem", "openssl genpkey -algorithm RSA -out \"$OUT\"", kRsaSecret},
        LeftoverCase{"RsaKeyDer", "openssl genpkey -algorithm RSA -outform DER -out \"$OUT\"",
                     kRsaSecret},
        LeftoverCase{"RsaTraditionalKeyPem",
                     "openssl genpkey -algorithm RSA | openssl rsa -traditional -out \"$OUT\"",
                     kRsaSecret},
        LeftoverCase{"RsaTraditionalKeyDer",
                     "openssl genpkey -algorithm RSA | openssl rsa -outform DER -out \"$OUT\"",
                     kRsaSecret},
        LeftoverCase{"EcTraditionalKeyPem",
                     "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 | "
                     "openssl ec -out \"$OUT\"",
                     kEcSecret},
        LeftoverCase{"EcKeyDer",
                     "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -outform "
                     "DER -out \"$OUT\"",
                     kEcSecret},
        // Read in many pieces, into a buffer that grows.
        LeftoverCase{"KeyInALargeFilePem",
                     "openssl genpkey -algorithm RSA -out k.pem && yes 'a comment line' | head -n "
                     "700 > \"$OUT\" && cat k.pem >> \"$OUT\" && yes 'a comment line' | head "
                     "-n 800 >> \"$OUT\"",
                     "openssl rsa -in k.pem -outform DER | tail -c +600 | head -c 48 > "
                     "\"$SECRET\""},
        // A key before a certificate is skipped on the way to it.
        LeftoverCase{"KeyBeforeItsCertificatePem",
                     "openssl genpkey -algorithm RSA -out k.pem && openssl req -new -x509 -key "
                     "k.pem -subj /CN=device -out c.pem && cat k.pem c.pem > \"$OUT\"",
                     kRsaSecret, ""}),
    [](const ::testing::TestParamInfo<LeftoverCase>& info) {
        return std::string(info.param.label);
    });

}  // namespace

namespace {

using cryptotest::MakeCertificate;

// A certificate that loads, with the reason why a password cannot be sealed for it and the caveat
// expected alongside. The two are independent, as a certificate may be usable and still deserve a
// warning.
struct SealableCase {
    const char* label;
    // Gets the temporary folder so that a case can generate its certificate there; cases that use
    // a fixture ignore it.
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
    // Loading succeeds for every case here, also for keys that cannot be used. Refusing them is
    // the job of CheckSealable, so a caller can still show the thumbprint of such a certificate.
    ASSERT_TRUE(cert.LoadFromFile(c.path(dir)));
    const Status sealable = cert.CheckSealable();
    EXPECT_EQ(sealable.Reason(), c.reason);
    EXPECT_EQ(cert.GetCaveats(std::time(nullptr)).noKeyEncipherment, c.noKeyEncipherment);
}

// The cases vary one property at a time: the identifier, the curve, the key's algorithm, the RSA
// exponent and length, and the key usage. Most generated certificates ask for a subject key
// identifier explicitly, so that a missing one does not hide the property meant to be tested.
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
                         // The curve is an accepted one, so the missing identifier is the only
                         // reason left to refuse. Elliptic-curve certificates need it just as RSA
                         // ones do.
                         return MakeCertificate(d, "ec",
                                                "-newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                                                "-addext subjectKeyIdentifier=none");
                     },
                     "This certificate has no subject key identifier.", false},
        SealableCase{"Secp256k1",
                     [](const testsupport::TempDir& d) {
                         // This curve has the same 256-bit size as P-256, so it shows that the
                         // curve itself is checked and not merely the key's length.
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
                         // Written to a file first, because the explicit form is chosen when the
                         // parameters are made; the certificate command then takes that file in
                         // place of a curve name.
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
                         // DSA keys are generated from a separate parameter file, so this takes
                         // two steps. The small size keeps the first one quick, and length plays
                         // no part in the expected reason.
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
                         // A certificate without a key usage extension restricts nothing, so the
                         // caveat stays false. Compare the last case, which names a usage and
                         // leaves key encipherment out.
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
                         // One less than the common exponent 65537. An even exponent shares the
                         // factor 2 with the order that decryption needs it to be invertible in,
                         // so no private key could open the envelope.
                         return cryptotest::MakeRsaCertificateWithExponent(d, "e65536", 65536);
                     },
                     OpenSSLX509::kWeakExponent, false},
        SealableCase{"ExponentThree",
                     [](const testsupport::TempDir& d) {
                         // The smallest exponent that is odd and above 1. It is accepted, which
                         // pins the check to unusable exponents and not to small ones in general.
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
                         // One bit below the shortest accepted length. Together with the 1024-bit
                         // case it fixes the limit exactly, and would catch a check that rounds
                         // the length up to whole bytes, where 1023 bits also make 128.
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
                         // Names signing as the one usage. Sealing is still possible, hence the
                         // empty reason, and the caveat alone reports the mismatch.
                         return MakeCertificate(d, "sign",
                                                "-newkey rsa:2048 -addext subjectKeyIdentifier=hash"
                                                " -addext keyUsage=digitalSignature");
                     },
                     "", true}),
    [](const ::testing::TestParamInfo<SealableCase>& info) { return info.param.label; });

// The time is a parameter, so the test can stand on either side of the certificate's end without
// waiting or changing the clock, and keeps working after the fixture has really expired.
TEST(OpenSSLX509, ExpiryIsTakenFromTheCertificateAtTheGivenTime) {
    OpenSSLX509 cert;
    ASSERT_TRUE(cert.LoadFromFile(Fixture("rsa-cert.pem")));
    std::tm end{};
    ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notAfter(cert.GetX509()), &end), 1);
    // ASN1_TIME_to_tm gives the fields in UTC and timegm reads them as UTC. With mktime the local
    // time zone would shift the result by hours and move the one-second boundary tested below.
    const std::time_t notAfter = timegm(&end);
    EXPECT_FALSE(cert.GetCaveats(notAfter - 1).expired);
    // The last second of validity still counts as valid: expiry begins at notAfter + 1.
    EXPECT_FALSE(cert.GetCaveats(notAfter).expired);
    EXPECT_TRUE(cert.GetCaveats(notAfter + 1).expired);

    OpenSSLX509 none;
    // An empty holder has no end date and reports no expiry, even at a time when the fixture is
    // expired. That nothing is loaded is told by CheckSealable instead.
    EXPECT_FALSE(none.GetCaveats(notAfter + 1).expired);
    EXPECT_EQ(none.CheckSealable().Reason(), OpenSSLX509::kNoCertificate);
}

}  // namespace
