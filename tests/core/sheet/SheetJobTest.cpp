// One device made into its label in process: the table of what stops a
// label, and a made label read back by zbarimg and opened by openssl with
// its device's key.

#include "core/sheet/SheetJob.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/crypto/OpenSSLInitializer.h"
#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Quote;
using testsupport::TempDir;

/// An RSA device with its key, EC ones on P-256, P-384 and secp256k1, made
/// once for all the tests.
class SheetJobTest : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite built on the fixture, so the plain tests and the
    // table below each get a fresh folder with fresh keys.
    static void SetUpTestSuite() {
        s_dir = std::make_unique<TempDir>();
        // The cd makes the relative file names of each command land in the folder. With -config
        // /dev/null the machine's own openssl.cnf cannot add extensions, which is why each command
        // asks for its subject key identifier itself. -nodes leaves the keys unencrypted, so no
        // passphrase is asked for here or when a key later opens an envelope.
        const std::string req = "cd " + Quote(s_dir->Path().string()) +
                                " && openssl req -config /dev/null -x509 -days 30 -nodes ";
        ASSERT_EQ(testsupport::Run(req + "-newkey rsa:2048 -keyout a.key -subj /CN=a "
                                         "-addext subjectKeyIdentifier=hash -out a.pem 2>/dev/null")
                      .exitCode,
                  0);
        ASSERT_EQ(
            testsupport::Run(req + "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout ec.key "
                                   "-subj /CN=ec -addext subjectKeyIdentifier=hash -out ec.pem "
                                   "2>/dev/null")
                .exitCode,
            0);
        ASSERT_EQ(
            testsupport::Run(req + "-newkey ec -pkeyopt ec_paramgen_curve:P-384 -keyout ec384.key "
                                   "-subj /CN=ec384 -addext subjectKeyIdentifier=hash "
                                   "-out ec384.pem 2>/dev/null")
                .exitCode,
            0);
        // openssl makes this certificate without complaint, so the refusal expected for k1.pem
        // comes from the curve alone and not from a broken file.
        ASSERT_EQ(
            testsupport::Run(req + "-newkey ec -pkeyopt ec_paramgen_curve:secp256k1 -keyout k1.key "
                                   "-subj /CN=k1 -addext subjectKeyIdentifier=hash -out k1.pem "
                                   "2>/dev/null")
                .exitCode,
            0);
    }
    // Lets go of the folder object when the suite ends instead of at the destruction of statics;
    // the next suite's set-up fills the pointer again.
    static void TearDownTestSuite() { s_dir.reset(); }

    // Ends in a slash, so a bare file name can be appended, and so that it can take the place of
    // DIR/, slash included, in an expected fault.
    static std::string Folder() { return s_dir->Path().string() + "/"; }

    // The layout is taken without a check, so the size must be one that fits on a4; a size too
    // large would fail here and never reach the job.
    static SheetRules Rules(double size, double minModule, bool allowUnreadable) {
        const SheetLayout::Paper a4 = SheetLayout::PaperNamed("a4").Value();
        return SheetRules{SheetLayout::Make(a4, size).Value(), minModule, allowUnreadable};
    }

    // Static because the set-up is static: the tests only share what hangs on the class. It points
    // to a folder only between set-up and tear-down.
    static std::unique_ptr<TempDir> s_dir;
    // As a member it is there before a test's body starts and outlives the jobs and certificates
    // made in that body.
    OpenSSLInitializer m_openssl;
};

std::unique_ptr<TempDir> SheetJobTest::s_dir;

ManifestDevice Device(int line, const std::string& name, const std::string& certificate) {
    ManifestDevice device;
    device.line = line;
    device.name = name;
    device.certificate = certificate;
    return device;
}

/// The label as the PDF draws it, as a PPM file, read by zbarimg byte for byte.
std::string ReadWithZbar(const LabelImage& image, const TempDir& dir) {
    const std::string path = dir.File("label.ppm");
    {
        // The stream lives in its own block so that it is closed, and its buffer written out,
        // before zbarimg opens the file.
        std::ofstream out(path, std::ios::binary);
        // A binary PPM: width, height and the largest value, one line break, then three raw bytes
        // for each pixel with no padding at the end of a row.
        out << "P6\n" << image.width << " " << image.height << "\n255\n";
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                // A row takes stride bytes, which may be more than width * 4, so the position must
                // be reckoned from the stride: pixel x = 2 of row 1 starts at stride + 8.
                const std::uint8_t* p = &image.pixels[y * image.stride + x * 4];
                // The image stores blue, green, red and a fourth byte that is not used here, while
                // PPM wants red first; hence the order 2, 1, 0.
                out.put(static_cast<char>(p[2])).put(static_cast<char>(p[1]));
                out.put(static_cast<char>(p[0]));
            }
        }
    }
    // All symbologies are switched off before QR codes are switched on again, and that order
    // matters. --raw leaves out the type prefix and -Sbinary any conversion of the bytes, as the
    // callers compare the output with the envelope exactly.
    return testsupport::Run("zbarimg --raw -q -Sdisable -Sqrcode.enable -Sbinary " + Quote(path) +
                            " 2>/dev/null")
        .out;
}

// The rows fill the fields by position and the fault comes last, so each row spells out size,
// module and caption rule even where they equal the defaults.
struct JobCase {
    const char* label;
    std::string name;
    std::string certificate;  // in the devices' folder; absolute as it is
    std::string password;
    double size = 38.1;  // the label's side, mm
    double minModule = 0.3;
    bool allowUnreadable = false;
    /// The whole fault; empty: the label is made. DIR/ is the devices'
    /// folder, {N} a number.
    std::string fault;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one SheetJobTest already has.
class SheetJobFaults : public SheetJobTest, public ::testing::WithParamInterface<JobCase> {};

/// The fault as a pattern: the text exactly, numbers where {N} stands.
std::regex Pattern(std::string fault, const std::string& folder) {
    // The folder goes in before the escaping, so that dots in its path are matched as dots. Each
    // search starts from the front again, so the folder's path must not itself contain DIR/, or
    // the loop would not end.
    for (std::size_t at; (at = fault.find("DIR/")) != std::string::npos;) {
        fault.replace(at, 4, folder);
    }
    const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    std::string pattern = std::regex_replace(fault, special, R"(\$&)");
    // Looks for the placeholder in its escaped form, five characters long. It has to follow the
    // escaping, which would otherwise turn the number pattern itself into plain text. The pattern
    // takes "5" and "0.25", but no sign.
    for (std::size_t at; (at = pattern.find(R"(\{N\})")) != std::string::npos;) {
        pattern.replace(at, 5, "[0-9]+(\\.[0-9]+)?");
    }
    return std::regex(pattern);
}

TEST_P(SheetJobFaults, GiveTheLabelOrTheExactFault) {
    const JobCase& c = GetParam();
    SheetCertificates certificates(Folder());
    const SheetRules rules = Rules(c.size, c.minModule, c.allowUnreadable);
    Result<SheetJob> job = SheetJob::Open(rules, certificates, QUORELL_TEST_FONT);
    ASSERT_TRUE(job) << job.Reason();
    // The folder is known only once the set-up has run, so the table writes ABS and the full path
    // is put together here. As the certificates were given the same folder, the row passes only if
    // an absolute path is not joined to it again.
    const std::string certificate = c.certificate == "ABS" ? Folder() + "a.pem" : c.certificate;
    const SheetMade made = job.Value().Make(Device(2, c.name, certificate), c.password, true);
    // Stands before the branch: a label refused for its certificate, size or caption must not be
    // reported as one that failed to read back.
    EXPECT_EQ(made.readFault, "");
    if (!c.fault.empty()) {
        // regex_match needs the whole fault to fit, so extra text before or after the expected
        // message fails too.
        EXPECT_TRUE(std::regex_match(made.fault, Pattern(c.fault, Folder()))) << made.fault;
        return;
    }
    ASSERT_EQ(made.fault, "");
    EXPECT_EQ(made.label.caption, c.name);
    // The rows that expect a label all use a.pem, so its thumbprint and, below, its key are fixed
    // here. A row that makes a label from another certificate would need its own.
    EXPECT_EQ(made.label.thumbprint, cryptotest::WitnessThumbprint(Folder() + "a.pem"));
    EXPECT_EQ(made.warnings, std::vector<std::string>());
    // What the label shows is what openssl opens with the device's key.
    const TempDir dir;
    const Result<LabelImage> image =
        SheetPdf::Render(made.label, rules.layout, QUORELL_TEST_FONT, SheetJob::kReadBackDpi);
    ASSERT_TRUE(image) << image.Reason();
    const std::string read = ReadWithZbar(image.Value(), dir);
    EXPECT_EQ(read, cryptotest::ToString(made.envelope));
    // Decrypts the bytes zbarimg read from the drawing, not the envelope in memory, so drawing,
    // symbol and sealing are proved in one chain.
    EXPECT_EQ(cryptotest::WitnessDecrypt(read, Folder() + "a.key"), c.password);
}

const std::string kLong(37, 'x');

// Most refusals differ from the good row in one respect, which pins the cause. The 2700 characters
// would still fit the largest QR code as they are (2953 bytes at the lowest error correction); it
// is the sealed form that the fault calls too large.
INSTANTIATE_TEST_SUITE_P(
    Table, SheetJobFaults,
    ::testing::Values(
        JobCase{"good", "lobby-1", "a.pem", "given secret", 38.1, 0.3, false, ""},
        JobCase{"absolute_certificate", "lobby-1", "ABS", "pa,ss \"word\"", 38.1, 0.3, false, ""},
        JobCase{"unsupported_curve_certificate", "lobby-k1", "k1.pem", "secret", 38.1, 0.3, false,
                "device 'lobby-k1' (line 2): certificate 'DIR/k1.pem': This certificate's key is "
                "EC on secp256k1; the device certificate must have an RSA key or an "
                "elliptic-curve key on P-256, P-384 or P-521."},
        JobCase{"missing_certificate", "lobby-gone", "gone.pem", "secret", 38.1, 0.3, false,
                "device 'lobby-gone' (line 2): cannot read certificate 'DIR/gone.pem': cannot be "
                "read: No such file or directory"},
        JobCase{"key_for_certificate", "lobby-key", "a.key", "secret", 38.1, 0.3, false,
                "device 'lobby-key' (line 2): cannot read certificate 'DIR/a.key': this is a "
                "private key, not a certificate: choose the device's certificate, never its key"},
        JobCase{"too_large", "big", "a.pem", std::string(2700, 'x'), 38.1, 0.3, false,
                "device 'big' (line 2): the sealed password ({N} bytes) is too large for a QR "
                "code"},
        JobCase{"modules_too_small", "lobby-3", "a.pem", "secret", 20, 0.3, false,
                "label 'lobby-3': modules would be {N} mm; use --size {N}mm or more"},
        JobCase{"modules_no_paper_holds", "ok", "a.pem", "secret", 38.1, 25.4, false,
                "label 'ok': modules would be {N} mm; modules of 25.40 mm would need a label "
                "larger than a4 paper"},
        JobCase{"caption_font_cannot_draw", "lobby 😀", "a.pem", "secret", 38.1, 0.3, false,
                "device 'lobby 😀' (line 2): the caption font cannot draw 😀 of the name; use "
                "--allow-unreadable-captions to print it so"},
        JobCase{"caption_too_small_to_read", kLong, "a.pem", "secret", 38.1, 0.3, false,
                "device '" + kLong +
                    "' (line 2): the name would print at 5.8 pt, too small to read; shorten it, "
                    "use a larger --size, or --allow-unreadable-captions"},
        JobCase{"unreadable_caption_allowed", kLong, "a.pem", "secret", 38.1, 0.3, true, ""},
        JobCase{"caption_escaped", "a\x1b]0;t\x07", "gone.pem", "secret", 38.1, 0.3, false,
                "device 'a\\x1b]0;t\\x07' (line 2): cannot read certificate 'DIR/gone.pem': "
                "cannot be read: No such file or directory"}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return info.param.label; });

// The advice is taken at its word: the size it names makes the label, one
// millimetre less does not.
// A fleet of RSA, P-256 and P-384 devices: each label carries an envelope
// that its own device's key opens and no other device's.
TEST_F(SheetJobTest, AMixedFleetSealsEachLabelForItsOwnKey) {
    // One set of certificates and one job serve the whole fleet, so a key or envelope carried over
    // from one device to the next would show up in the decryptions below.
    SheetCertificates certificates(Folder());
    const SheetRules rules = Rules(38.1, 0.3, false);
    Result<SheetJob> job = SheetJob::Open(rules, certificates, QUORELL_TEST_FONT);
    ASSERT_TRUE(job) << job.Reason();
    // Each name is the stem of a .pem and a .key file in the folder. k1 is left out because its
    // curve is refused.
    const std::vector<std::string> fleet = {"a", "ec", "ec384"};
    int line = 2;
    for (const std::string& name : fleet) {
        SCOPED_TRACE(name);
        // Differs for each device, so a mixed-up envelope cannot pass by chance, and ends in a
        // two-byte UTF-8 letter, so the bytes must come through unchanged.
        const std::string password = "for " + name + " \xC3\xA4";
        const SheetMade made =
            job.Value().Make(Device(line++, "door-" + name, name + ".pem"), password, true);
        ASSERT_EQ(made.fault, "");
        EXPECT_EQ(made.readFault, "");
        EXPECT_EQ(made.label.thumbprint, cryptotest::WitnessThumbprint(Folder() + name + ".pem"));
        EXPECT_EQ(made.warnings, std::vector<std::string>());
        const TempDir dir;
        const Result<LabelImage> image =
            SheetPdf::Render(made.label, rules.layout, QUORELL_TEST_FONT, SheetJob::kReadBackDpi);
        ASSERT_TRUE(image) << image.Reason();
        const std::string read = ReadWithZbar(image.Value(), dir);
        EXPECT_EQ(read, cryptotest::ToString(made.envelope));
        for (const std::string& other : fleet) {
            // Tries each label with all three keys, nine attempts in all. The label for ec must
            // give its password with ec.key and nothing with a.key or ec384.key.
            EXPECT_EQ(cryptotest::WitnessDecrypt(read, Folder() + other + ".key"),
                      other == name ? std::optional<std::string>(password) : std::nullopt)
                << other;
        }
    }
}

TEST_F(SheetJobTest, TheAdvisedSizeMakesTheLabelAndOneMillimetreLessDoesNot) {
    SheetCertificates certificates(Folder());
    // The size is part of the rules a job is opened with, so each size gets a job of its own. The
    // result is the fault alone, empty when the label was made.
    const auto make = [&](double size) {
        const SheetRules rules = Rules(size, 0.3, false);
        Result<SheetJob> job = SheetJob::Open(rules, certificates, QUORELL_TEST_FONT);
        EXPECT_TRUE(job) << job.Reason();
        return job.Value().Make(Device(4, "lobby-3", "a.pem"), "secret", true).fault;
    };
    const std::string refused = make(20);
    std::smatch m;
    // Accepts whole millimetres only: advice such as 30.5mm would not match, and stoi below loses
    // nothing.
    ASSERT_TRUE(std::regex_search(refused, m, std::regex("--size ([0-9]+)mm or more"))) << refused;
    const int advised = std::stoi(m[1]);
    EXPECT_NE(make(advised - 1), "");
    EXPECT_EQ(make(advised), "");
}

// An expired certificate still seals, as the window seals in amber, and
// says so for its device; once the sheet has failed a label is still checked.
TEST_F(SheetJobTest, WarningsNameTheDeviceAndAFailedSheetStillChecksLabels) {
    // No certificate can be found in this folder, so the devices must name theirs by a full path.
    SheetCertificates certificates("/nonexistent/");
    const SheetRules rules = Rules(38.1, 0.3, false);
    Result<SheetJob> job = SheetJob::Open(rules, certificates, QUORELL_TEST_FONT);
    ASSERT_TRUE(job) << job.Reason();
    const ManifestDevice old =
        Device(3, "old", QUORELL_FIXTURES_DIR "/crypto/rsa-expired-cert.pem");
    const SheetMade made = job.Value().Make(old, "pw", true);
    EXPECT_EQ(made.fault, "");
    // The warning stands beside an empty fault: it carries the device and line as a fault does,
    // yet does not stop the label.
    EXPECT_EQ(made.warnings,
              std::vector<std::string>{"device 'old' (line 3): Warning: this certificate has "
                                       "expired."});
    // The key that belongs to the expired certificate still opens the envelope, so expiry changes
    // the warnings and not the sealing.
    EXPECT_EQ(cryptotest::WitnessDecrypt(cryptotest::ToString(made.envelope),
                                         QUORELL_FIXTURES_DIR "/crypto/rsa-key.pem"),
              "pw");

    const ManifestDevice longName =
        Device(4, kLong, QUORELL_FIXTURES_DIR "/crypto/rsa-expired-cert.pem");
    // Same certificate as before, but the last argument is now false. The caption must still be
    // judged, with the same fault as in the table and no read fault.
    const SheetMade checked = job.Value().Make(longName, "pw", false);
    EXPECT_EQ(checked.fault, "device '" + kLong +
                                 "' (line 4): the name would print at 5.8 pt, too small to read; "
                                 "shorten it, use a larger --size, or --allow-unreadable-captions");
    EXPECT_EQ(checked.readFault, "");
}

// Caption and drawing need the font: a file that is none refuses the job.
TEST_F(SheetJobTest, AJobWithoutItsFontIsRefusedSayingWhy) {
    const TempDir dir;
    // The file exists and can be read, so the refusal must come from its content. Rules and
    // certificates are good, which leaves the font as the only cause.
    testsupport::WriteFile(dir.File("font.otf"), "not a font at all");
    SheetCertificates certificates(Folder());
    const Result<SheetJob> job =
        SheetJob::Open(Rules(38.1, 0.3, false), certificates, dir.File("font.otf"));
    ASSERT_FALSE(job);
    EXPECT_EQ(job.Reason(), "cannot use the font '" + dir.File("font.otf") +
                                "': it is not a font file: no sheet is made without the devices' "
                                "names");
}

}  // namespace
