// The command-line tool as a whole process, with zbarimg and openssl as
// witnesses of what it wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>

#include "cli/CliCommands.h"
#include "core/output/OutputDefaults.h"
#include "support/BarcodeWitness.h"
#include "support/CryptoWitness.h"
#include "support/TestNames.h"
#include "support/TestSupport.h"

namespace {

namespace fs = boost::filesystem;
using cryptotest::Fixture;
using testsupport::CommandResult;
using testsupport::DecodeBarcode;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::TempDir;

// Standard error is discarded, so `out` holds standard output and nothing else, which lets tests
// compare it byte for byte. The arguments reach a shell as they stand: a path in them must go
// through Quote first.
CommandResult Cli(const std::string& args, const std::string& input = std::string()) {
    return testsupport::Run(std::string(QUORELL_CLI) + " " + args + " 2>/dev/null", input);
}

// The order of the redirections matters. `2>&1` first points standard error at the captured
// stream, then `>/dev/null` drops standard output; the other way round both would be dropped and
// the result would be empty.
std::string Stderr(const std::string& args, const std::string& input = std::string()) {
    return testsupport::Run(std::string(QUORELL_CLI) + " " + args + " 2>&1 >/dev/null", input).out;
}

// A line ends at "\n" or "\r\n", and neither ending belongs to the password: "windows
// line\r\nsecond line\n" gives "windows line". Input that stops without a line end still counts as
// a line, and spaces at either end are part of the password.
TEST(Cli, PngCarriesTheFirstLineOfStandardInput) {
    const struct {
        std::string input;
        std::string password;
    } cases[] = {
        {"hunter2\n", "hunter2"},
        {"windows line\r\nsecond line\n", "windows line"},
        {"no line end", "no line end"},
        {"äöü € 漢字\n", "äöü € 漢字"},
        {"  spaces kept  \n", "  spaces kept  "},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so the picture decoded below cannot be one that an earlier
        // case wrote.
        TempDir dir;
        const std::string png = dir.File("code.png");
        ASSERT_EQ(Cli("png -o " + Quote(png), c.input).exitCode, 0) << c.password;
        EXPECT_EQ(DecodeBarcode(png), c.password);
    }
}

TEST(Cli, PngHonoursRenderingOptionsAndWritesToStandardOutput) {
    TempDir dir;
    // `-o -` names standard output. The picture comes back in `r.out` and has to be written to a
    // file before zbarimg can read it.
    const CommandResult r = Cli("png --module-size 3 --margin 0 --dpi 600 -o -", "abc\n");
    ASSERT_EQ(r.exitCode, 0);
    const std::string png = dir.File("code.png");
    testsupport::WriteFile(png, r.out);
    EXPECT_EQ(DecodeBarcode(png), "abc") << "zbar needs no quiet zone here";
    // Width and height in IHDR: 21 modules of 3 pixels.
    ASSERT_GT(r.out.size(), 24u);
    // After the 8-byte signature and the chunk's 4-byte length and 4-byte type, the width fills
    // bytes 16 to 19 and the height bytes 20 to 23, highest byte first. 21 modules of 3 pixels
    // with no margin make 63, which fits the last byte of each number.
    EXPECT_EQ(static_cast<unsigned char>(r.out[19]), 63);
    EXPECT_EQ(static_cast<unsigned char>(r.out[23]), 63);
}

TEST(Cli, SealedPngAndSealOpenOnlyWithTheDeviceKey) {
    TempDir dir;
    // A carriage return inside the line is data. It is dropped as part of a line end when "\n"
    // follows it, so this password must come back with its "\r" in place.
    const std::string password = "line one\rcarriage kept";
    const std::string png = dir.File("sealed.png");
    const std::string der = dir.File("sealed.der");
    // The same certificate in both encodings. Both passes write to the same two paths, so the
    // second pass also replaces files that already exist.
    for (const char* cert : {"rsa-cert.pem", "rsa-cert.der"}) {
        ASSERT_EQ(Cli("png --cert " + Quote(Fixture(cert)) + " -o " + Quote(png), password + "\n")
                      .exitCode,
                  0);
        const std::string scanned = DecodeBarcode(png);
        // The code's content is the sealed message itself: what zbarimg scans goes to openssl
        // without any step between.
        EXPECT_EQ(cryptotest::WitnessDecrypt(scanned, Fixture("rsa-key.pem")), password) << cert;

        ASSERT_EQ(Cli("seal --cert " + Quote(Fixture(cert)) + " -o " + Quote(der), password + "\n")
                      .exitCode,
                  0);
        EXPECT_EQ(cryptotest::WitnessDecrypt(ReadFile(der), Fixture("rsa-key.pem")), password);
        // The counterpart of the line above: the same bytes with a key of another certificate must
        // give nothing, which shows that the recipient's key is what opens them.
        EXPECT_EQ(cryptotest::WitnessDecrypt(ReadFile(der), Fixture("ec-key.pem")), std::nullopt);
    }
}

TEST(Cli, ThumbprintMatchesOpenssl) {
    for (const char* cert : {"rsa-cert.pem", "rsa-cert.der", "ec-cert.pem"}) {
        const CommandResult r = Cli("thumbprint " + Quote(Fixture(cert)));
        ASSERT_EQ(r.exitCode, 0) << cert;
        // The comparison covers the whole output, so the thumbprint must stand alone on one line,
        // with no label and no file name.
        EXPECT_EQ(r.out, cryptotest::WitnessThumbprint(Fixture(cert)) + "\n") << cert;
    }
}

TEST(Cli, GenerateDrawsFromTheChosenClasses) {
    // Lowercase letters and digits remain, less the four excluded characters: 23 letters and 9
    // digits, 32 characters to draw from.
    const CommandResult r =
        Cli("generate --count 20 --length 40 --no-uppercase --no-punctuation "
            "--exclude abc0");
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::set<std::string> seen;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.size(), 40u);
        // The whole allowed alphabet is spelled out, so one character from a switched-off class or
        // from the excluded ones is enough to fail the line.
        EXPECT_EQ(line.find_first_not_of("defghijklmnopqrstuvwxyz123456789"), std::string::npos)
            << line;
        seen.insert(line);
    }
    // Checks the count and the randomness together: a missing line or a repeated one would both
    // make the set smaller than 20. Two equal draws of 40 characters out of 32 are too unlikely to
    // matter.
    EXPECT_EQ(seen.size(), 20u);

    const CommandResult standard = Cli("generate");
    ASSERT_EQ(standard.exitCode, 0);
    // The default length of 64 characters and the line end.
    EXPECT_EQ(standard.out.size(), 65u);
}

// The generator's X9.17 source reads the process clock for every block it
// makes; a password drawn a word at a time made a block, and a system call,
// for each character.
TEST(Cli, GenerateReadsTheClockOnceABlockNotOnceACharacter) {
    const TempDir dir;
    const std::string trace = dir.File("trace");
    // The leak checker cannot work under a tracer.
    const CommandResult r = testsupport::Run(
        "ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 "
        "strace -f -qq -e trace=clock_gettime -o " +
        Quote(trace) + " " + QUORELL_CLI +
        " generate --length 200 >/dev/null && grep -c "
        "CLOCK_PROCESS_CPUTIME_ID " +
        Quote(trace));
    // `grep -c` exits with 1 when it counts nothing, and the `&&` passes on a failure of strace or
    // of the tool. An exit code of 0 therefore means that there is a count of at least one to
    // convert below.
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Four characters a 16-byte block, a few more for the draws rejected.
    EXPECT_LT(std::stoi(r.out), 200 / 2) << r.out;
    // 200 characters at four a block need at least 50 blocks. A lower count would mean that the
    // trace missed the reads, and the upper bound alone would then pass for the wrong reason.
    EXPECT_GE(std::stoi(r.out), 200 / 4) << r.out;
}

// One row of the table below. In `args`, OUT stands for an output file in the test's own folder
// and FIX/ for the folder of crypto fixtures; the test puts in the real paths before it runs the
// tool.
struct ErrorCase {
    std::string args;
    std::string input;
    int exitCode;
    std::string message;  // part of the one line on standard error
};

class CliErrors : public ::testing::TestWithParam<ErrorCase> {};

// The tool runs at least twice with the same arguments, once for the exit code and standard output
// and once for standard error. Both runs share one folder, so the last check covers what either of
// them left.
TEST_P(CliErrors, ReportOneLineAndLeaveNoFileBehind) {
    const ErrorCase& c = GetParam();
    TempDir dir;
    std::string args = c.args;
    const std::string out = dir.File("out.file");
    // Each pass searches from the start again, so the loop ends only if the text put in does not
    // contain the placeholder itself.
    for (std::size_t at; (at = args.find("OUT")) != std::string::npos;) {
        args.replace(at, 3, Quote(out));
    }
    // The folder goes in without quotes, because the file name that follows in the table has to
    // join it as one path.
    for (std::size_t at; (at = args.find("FIX/")) != std::string::npos;) {
        args.replace(at, 4, std::string(QUORELL_FIXTURES_DIR) + "/crypto/");
    }
    const CommandResult r = Cli(args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // Errors belong on standard error. A script that reads standard output must not take a message
    // for a picture or a password.
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(Stderr(args, c.input).find(c.message), std::string::npos) << Stderr(args, c.input);
    // The whole folder is checked, not just the output path, so a temporary file under another
    // name would be found too.
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "left a file behind";
}

// Exit code 2 stands for a command line the tool refuses, 1 for one it understands but cannot
// carry out. The long inputs sit at the limits: a QR code holds at most 2953 bytes, so 2954 is one
// too many, while 2900 would fit as plain text and fails because sealing makes it longer.
INSTANTIATE_TEST_SUITE_P(
    Table, CliErrors,
    ::testing::Values(
        ErrorCase{"", "", 2, "Usage"},
        ErrorCase{"frobnicate", "", 2, "unknown command 'frobnicate'"},
        ErrorCase{"png", "pw\n", 2, "output file is required"},
        ErrorCase{"png --margin 65 -o OUT", "pw\n", 2, "--margin takes a whole number"},
        ErrorCase{"png --module-size 0 -o OUT", "pw\n", 2, "--module-size"},
        ErrorCase{"png --dpi x -o OUT", "pw\n", 2, "--dpi"},
        ErrorCase{"png --bogus -o OUT", "pw\n", 2, "unknown option '--bogus'"},
        // The password never comes from the command line, where others see it.
        ErrorCase{"png -o OUT hunter2", "", 2, "unexpected argument 'hunter2'"},
        ErrorCase{"png --password hunter2 -o OUT", "", 2, "unknown option '--password'"},
        ErrorCase{"seal --cert FIX/rsa-cert.pem -o OUT hunter2", "", 2,
                  "unexpected argument 'hunter2'"},
        ErrorCase{"png --caption 'two\nlines' -o OUT", "pw\n", 2, "the caption must be one line"},
        ErrorCase{"png -o OUT", "", 1, "no password on standard input"},
        ErrorCase{"png -o OUT", "\nsecond\n", 1, "no password on standard input"},
        // Sealed or shown, spaces alone are no password anyone meant.
        ErrorCase{"png -o OUT", "   \n", 1, "the password on standard input is blank"},
        ErrorCase{"seal --cert FIX/rsa-cert.pem -o OUT", " \t \r\n", 1,
                  "the password on standard input is blank"},
        ErrorCase{"png -o OUT", std::string(2954, 'x') + "\n", 1, "too large for a QR code"},
        ErrorCase{"png --cert FIX/missing.pem -o OUT", "pw\n", 1, "cannot read certificate"},
        ErrorCase{"png --cert FIX/rsa-key.pem -o OUT", "pw\n", 1,
                  "cannot read certificate '" + std::string(QUORELL_FIXTURES_DIR) +
                      "/crypto/rsa-key.pem': this is a private key, not a certificate: choose "
                      "the device's certificate, never its key"},
        ErrorCase{"seal --cert FIX/ec-k1-cert.pem -o OUT", "pw\n", 1,
                  "cannot be a recipient: This certificate's key is EC on secp256k1"},
        ErrorCase{"seal --cert FIX/rsa-noskid-cert.pem -o OUT", "pw\n", 1, "cannot be a recipient"},
        ErrorCase{"png --cert FIX/rsa-cert.pem -o OUT", std::string(2900, 'x') + "\n", 1,
                  "too large for a QR code"},
        ErrorCase{"seal -o OUT", "pw\n", 2, "certificate is required"},
        ErrorCase{"thumbprint", "", 2, "exactly one certificate"},
        ErrorCase{"thumbprint FIX/README.md", "", 1, "not a DER or PEM certificate"},
        ErrorCase{"verify", "", 2, "verify takes one or more image or PDF files"},
        ErrorCase{"verify --manifest= FIX/rsa-cert.pem", "", 2, "--manifest needs a file name"},
        ErrorCase{"verify --record FIX/README.md FIX/rsa-cert.pem", "", 1,
                  "the header is not name,thumbprint,password"},
        // A certificate is no key, and a key's password is never asked for.
        ErrorCase{"verify --key FIX/rsa-cert.pem FIX/rsa-cert.pem", "", 1,
                  "/crypto/rsa-cert.pem': not an unencrypted RSA or EC private key, PEM or DER"},
        ErrorCase{"generate --length 7", "", 2, "--length takes a whole number from 8 to 255"},
        ErrorCase{"generate --length 256", "", 2, "--length"},
        ErrorCase{"generate --no-lowercase --no-uppercase --no-digits --exclude "
                  "'!@#$%^&*()`~-_=+[{]}\\|;:'\\''\",<.>/?'",
                  "", 1, "no characters left"}),
    // The arguments, and the input where it is not the usual one-line password.
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
        // GoogleTest wants a distinct name for each row. Several rows have the same arguments,
        // `png -o OUT` among them, and differ in their input, so the input has to enter the name.
        const ErrorCase& c = info.param;
        std::string name = testsupport::NameFromText(c.args, "NoArguments");
        if (c.input.empty()) {
            name += "_NoInput";
        } else if (c.input.size() > 100) {
            // A long input is named by its size instead of its text. The size counts the line end:
            // 2954 characters and "\n" give "_InputOf2955Bytes".
            name += "_InputOf" + std::to_string(c.input.size()) + "Bytes";
        } else if (c.input != "pw\n") {
            name += "_Input" + testsupport::NameFromText(c.input);
        }
        return name;
    });

TEST(Cli, ACertificateComesThroughAPipeWithinTheSizeLimit) {
    // Through bash, as a script hands them over: process substitution, and
    // standard input named as a file.
    const std::string cli = "timeout 60 " + std::string(QUORELL_CLI);
    const std::string cert = Quote(Fixture("rsa-cert.pem"));
    // Process substitution is bash's own, hence `bash -c`. The certificate's path is quoted for
    // bash, and the whole command is quoted once more for the shell that starts bash.
    const CommandResult substituted =
        testsupport::Run("bash -c " + Quote(cli + " thumbprint <(cat " + cert + ")") + " 2>&1");
    EXPECT_EQ(substituted.exitCode, 0) << substituted.out;
    EXPECT_EQ(substituted.out, cryptotest::WitnessThumbprint(Fixture("rsa-cert.pem")) + "\n");

    // Were the pipe read to its end, this would run until `timeout` stopped it.
    const CommandResult endless =
        testsupport::Run("bash -c " + Quote("yes | " + cli + " thumbprint /dev/stdin") + " 2>&1");
    // A pipeline's exit code is that of its last command, here the tool behind `timeout`: 1 is the
    // tool's own refusal, where 124 would mean that it was still reading.
    EXPECT_EQ(endless.exitCode, 1) << endless.out;
    EXPECT_EQ(endless.out,
              "quorell-cli: cannot read certificate '/dev/stdin': too large for a certificate\n");
}

// /dev/zero never ends and holds no line end, so the tool has to stop by counting. Both commands
// that take a password are tried, since each must refuse before it writes an output file.
TEST(Cli, AnEndlessFirstLineIsRefusedAfterAMebibyte) {
    TempDir dir;
    const std::string out = dir.File("out.file");
    for (const char* command :
         {"png", "seal --cert " QUORELL_FIXTURES_DIR "/crypto/rsa-cert.pem"}) {
        SCOPED_TRACE(command);
        // Were the line read to its end, this would run until memory ran out.
        const CommandResult r =
            testsupport::Run("timeout 60 " + std::string(QUORELL_CLI) + " " + command + " -o " +
                             Quote(out) + " </dev/zero 2>&1");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("the first line of standard input is longer than 1 MiB"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
    // A line of exactly that length is still read: sealed whole.
    const std::string longest(1 << 20, 'x');
    // Sealing is the command to test this with, because a line of this length is far beyond what a
    // QR code can hold.
    const CommandResult sealed =
        Cli("seal --cert " QUORELL_FIXTURES_DIR "/crypto/rsa-cert.pem -o -", longest + "\n");
    EXPECT_EQ(sealed.exitCode, 0);
    // Sealing adds the recipient and the wrapped key to the content, so a result no longer than
    // the input would mean that part of the line was lost.
    EXPECT_GT(sealed.out.size(), longest.size());
}

TEST(Cli, FailedWriteKeepsTheExistingFile) {
    TempDir dir;
    const std::string png = dir.File("code.png");
    testsupport::WriteFile(png, "previous");
    // 3000 bytes exceed the 2953 a QR code can hold, so the command fails while a file of that
    // name exists. The old content must survive it.
    ASSERT_EQ(Cli("png -o " + Quote(png), std::string(3000, 'x') + "\n").exitCode, 1);
    EXPECT_EQ(ReadFile(png), "previous");
    // /proc takes no new files, not even from root, so this write fails whatever account runs the
    // tests.
    EXPECT_EQ(Cli("png -o /proc/nowhere.png", "pw\n").exitCode, 1);
    EXPECT_NE(Stderr("png -o /proc/nowhere.png", "pw\n").find("cannot write '/proc/nowhere.png'"),
              std::string::npos);
}

/// Width and height from a PNG file's header.
/// The big-endian 32-bit number at `i`, as PNG stores its numbers.
unsigned Number(const std::string& png, std::size_t i) {
    // The detour through unsigned char keeps a byte of 0x80 or more from being sign-extended: 0x89
    // would otherwise become 0xFFFFFF89 and spill into the other three bytes. `at` throws on a
    // file that is too short instead of reading past its end.
    const auto at = [&](std::size_t k) {
        return static_cast<unsigned>(static_cast<unsigned char>(png.at(k)));
    };
    // The bytes 00 00 00 E8, for example, give 232.
    return at(i) << 24 | at(i + 1) << 16 | at(i + 2) << 8 | at(i + 3);
}

// The offsets are fixed because IHDR is the first chunk of a PNG file: 8 bytes of signature, 4 of
// length and 4 of type come before the width, and the height follows it.
std::pair<unsigned, unsigned> PngSize(const std::string& png) {
    return {Number(png, 16), Number(png, 20)};
}

// The defaults are checked twice, in what the help says and in what a picture drawn without
// options shows. A changed constant that reached just one of the two would fail here.
TEST(Cli, PngDefaultsAreTheWindowsOwn) {
    const std::string help = Cli("png --help").out;
    const struct {
        const char* option;
        int value;
    } defaults[] = {
        {"--module-size", OutputDefaults::kModuleSize},
        {"--margin", OutputDefaults::kMargin},
        {"--dpi", OutputDefaults::kDpi},
    };
    for (const auto& d : defaults) {
        // Two spaces before the option and one after it match the line that describes the option,
        // not a mention of it in the synopsis or in another option's text.
        const std::size_t line = help.find("  " + std::string(d.option) + " ");
        ASSERT_NE(line, std::string::npos) << d.option;
        const std::string text = help.substr(line, help.find('\n', line) - line);
        // The closing bracket is part of the search, so a default of 8 is not found in "(default
        // 80)".
        EXPECT_NE(text.find("(default " + std::to_string(d.value) + ")"), std::string::npos)
            << text;
    }
    EXPECT_NE(help.find(std::string("(") + OutputDefaults::kCaptionFont + ".otf beside"),
              std::string::npos);

    // What the tool writes without options: version 1, the margin and module
    // size above, and the resolution in pixels per metre.
    const CommandResult r = Cli("png -o -", "abc\n");
    ASSERT_EQ(r.exitCode, 0);
    // The margin counts on both sides. With a margin of 4 and modules of 8 pixels this is (21 + 8)
    // * 8 = 232.
    const unsigned side = (21 + 2 * OutputDefaults::kMargin) * OutputDefaults::kModuleSize;
    EXPECT_EQ(PngSize(r.out), std::make_pair(side, side));
    const std::size_t phys = r.out.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    // The number of pixels per metre across follows directly on the four letters of the chunk's
    // type. An inch is 0.0254 metres, so the resolution is multiplied by 39.37; at 300 dpi that
    // gives 11811.02, and the cast drops the fraction.
    EXPECT_EQ(Number(r.out, phys + 4),
              static_cast<unsigned>(OutputDefaults::kDpi * 39.37007874015748));
}

/// ImageMagick's own command-line tools as the witness of pixel geometry.
std::string Magick(const std::string& args) {
    // Standard error is merged in because `compare` writes its metric there. The exit code is not
    // passed on, so a caller has to check the text: an error message from the tool differs from
    // the "0" expected.
    return testsupport::Run(args + " 2>&1").out;
}

TEST(Cli, PngCaptionIsPrintedUnderTheCodeAtItsRenderedSize) {
    // Without ImageMagick's tools the pixel checks below have no witness, so the test fails here
    // with a clear cause.
    ASSERT_TRUE(testsupport::HaveProgram("convert"));
    TempDir dir;
    const std::string plain = dir.File("plain.png");
    const std::string captioned = dir.File("captioned.png");
    ASSERT_EQ(Cli("png -o " + Quote(plain), "hunter2\n").exitCode, 0);
    ASSERT_EQ(Cli("png --caption 'Wi-Fi Caf\xC3\xA9' -o " + Quote(captioned), "hunter2\n").exitCode,
              0);
    // The caption must not get in the way of scanning: the text under the code is not part of what
    // is decoded.
    EXPECT_EQ(DecodeBarcode(captioned), "hunter2");

    const auto [w, h] = PngSize(ReadFile(captioned));
    // This has to hold before the crops below make sense, since they take 232 pixels as the width
    // of the picture and the height of the code.
    ASSERT_EQ(w, 232u) << "as wide as the code: 29 modules of 8 pixels";
    // The height depends on the font's line height, so it is bounded and not fixed: between 254
    // and 272 pixels, which leaves room for one line of text but not for two.
    ASSERT_GE(h, 232u + 18 + 4) << "a line of 18-point text and 4 pixels";
    ASSERT_LE(h, 232u + 2 * 18 + 4);
    // The code's pixels unchanged at the top; ink under it.
    Magick("convert " + Quote(captioned) + " -crop 232x232+0+0 +repage " +
           Quote(dir.File("top.png")));
    // The AE metric counts the pixels that differ, so "0" means that the top of the captioned
    // picture equals the plain one pixel for pixel.
    EXPECT_EQ(
        Magick("compare -metric AE " + Quote(plain) + " " + Quote(dir.File("top.png")) + " null:"),
        "0");
    // The strip under the code runs from row 232 to the bottom. Its darkest value is 0 where there
    // is black ink and would be 1 if the strip were white throughout.
    EXPECT_EQ(Magick("convert " + Quote(captioned) + " -crop 232x" + std::to_string(h - 232) +
                     "+0+232 -format '%[fx:minima]' info:"),
              "0")
        << "blank caption strip";

    // A caption wider than the code widens the image: 40 characters of 9
    // pixels and 4 more. An empty one changes nothing.
    const std::string wide = dir.File("wide.png");
    ASSERT_EQ(
        Cli("png --caption " + std::string(40, 'x') + " -o " + Quote(wide), "hunter2\n").exitCode,
        0);
    // 40 * 9 + 4 = 364, wider than the 232 pixels of the code, so here the caption decides the
    // width.
    EXPECT_EQ(PngSize(ReadFile(wide)).first, 364u);
    const std::string empty = dir.File("empty.png");
    ASSERT_EQ(Cli("png --caption '' -o " + Quote(empty), "hunter2\n").exitCode, 0);
    // The files are compared byte for byte: an empty caption must not even add a strip of white or
    // change the file's metadata.
    EXPECT_EQ(ReadFile(empty), ReadFile(plain));
}

TEST(Cli, PngCaptionWithoutTheFontBesideTheToolIsLeftOutWithAWarning) {
    TempDir dir;
    const std::string tool = dir.File("quorell-cli");
    // The tool looks for the font beside itself, so a copy in a folder of its own lets the test
    // decide what font file it finds there.
    fs::copy_file(QUORELL_CLI, tool);
    // Captions need the extras module, which is also looked for beside the tool. Without this link
    // the runs would fail on the missing module before the font mattered.
    fs::create_symlink(fs::path(QUORELL_CLI).parent_path() / "quorell-cli-extras.so",
                       dir.File("quorell-cli-extras.so"));
    const std::string font = dir.File("inconsolata.otf");
    const std::string plain = dir.File("plain.png");
    // The reference comes from the tool in its own folder, drawn without a caption.
    ASSERT_EQ(Cli("png -o " + Quote(plain), "hunter2\n").exitCode, 0);
    const struct {
        const char* name;
        const char* fontBytes;  // nullptr: no file
        std::string warning;
    } cases[] = {
        {"no font file", nullptr, "Caption font not found: inconsolata; the caption is left out"},
        // Never a caption in some other font ImageMagick finds.
        {"a file that is no font", "not a font",
         "Caption font unusable: " + font + " (not a font file); the caption is left out"},
        {"an empty file", "",
         "Caption font unusable: " + font + " (empty file); the caption is left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that does not exist is no error, so this also works in the first pass.
        // It clears the font of the case before, which the case without a font depends on.
        fs::remove(font);
        if (c.fontBytes != nullptr) {
            testsupport::WriteFile(font, c.fontBytes);
        }
        const std::string out = dir.File("out.png");
        // The copy is run directly, since Cli would start the tool that has the real font beside
        // it.
        const CommandResult r = testsupport::Run(
            Quote(tool) + " png --caption Wi-Fi -o " + Quote(out) + " 2>&1", "hunter2\n");
        // A missing caption is a warning and not a failure: the barcode is still written and the
        // exit code says so.
        EXPECT_EQ(r.exitCode, 0);
        // Standard output and standard error are captured together, so equality means one line of
        // warning and nothing else from the tool.
        EXPECT_EQ(r.out, "quorell-cli: " + c.warning + "\n");
        EXPECT_EQ(ReadFile(out), ReadFile(plain)) << "the plain barcode";
    }
}

TEST(Cli, PngCaptionCharactersTheFontLacksLeaveTheCaptionOutWithAWarning) {
    TempDir dir;
    const std::string plain = dir.File("plain.png");
    ASSERT_EQ(Cli("png -o " + Quote(plain), "hunter2\n").exitCode, 0);
    const struct {
        const char* name;
        const char* caption;
        // The characters as the warning lists them, in the order of the text with a space between
        // them: a Hebrew word of three letters gives three entries. Those the font can draw, such
        // as the é beside the dash, are not listed.
        const char* missing;  // empty: all drawn
    } cases[] = {
        {"a dash", "floor \xE2\x80\x94 caf\xC3\xA9", "\xE2\x80\x94"},
        {"Hebrew", "\xD7\x93\xD7\x9C\xD7\xAA", "\xD7\x93 \xD7\x9C \xD7\xAA"},
        {"Chinese", "\xE5\x89\x8D\xE9\x97\xA8", "\xE5\x89\x8D \xE9\x97\xA8"},
        {"an escape byte, shown escaped", "a\x1b[2Jb", "\\x1b"},
        {"accents the font has", "caf\xC3\xA9 \xC3\x9F", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.File("out.png");
        const CommandResult r =
            testsupport::Run(std::string(QUORELL_CLI) + " png --caption " + Quote(c.caption) +
                                 " -o " + Quote(out) + " 2>&1",
                             "hunter2\n");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(DecodeBarcode(out), "hunter2");
        // One character the font lacks is enough to leave out the whole caption. The picture is
        // then the plain one, never a caption with gaps in it.
        if (*c.missing != '\0') {
            EXPECT_EQ(r.out, "quorell-cli: Caption font cannot draw " + std::string(c.missing) +
                                 "; the caption is left out\n");
            // A plain comparison inside EXPECT_TRUE keeps the bytes of two PNG files out of the
            // failure message.
            EXPECT_TRUE(ReadFile(out) == ReadFile(plain)) << "the plain barcode";
        } else {
            EXPECT_EQ(r.out, "");
            // The caption's strip makes the picture taller, so a greater height shows that the
            // text was given its room and not dropped in silence.
            EXPECT_GT(PngSize(ReadFile(out)).second, PngSize(ReadFile(plain)).second);
        }
    }
}

// ImageMagick never keeps the code's pixels in temporary files, which would
// outlive a killed process and scan to the password. The largest code
// (version 40, 185 modules with the quiet zone) at growing module sizes.
TEST(Cli, PngCaptionKeepsNothingInTheTemporaryFolder) {
    const std::string font = (fs::path(QUORELL_CLI).parent_path() / "inconsolata.otf").string();
    // The kill below is tied to this path. If the font were missing, it would never be opened and
    // the tool would run on to its end.
    ASSERT_TRUE(fs::exists(font));
    // strace kills the tool as it opens the font: the code is read by then.
    const std::string killedAtFont =
        "strace -f -qq -o /dev/null -P " + Quote(font) + " -e inject=openat:signal=KILL ";
    const struct {
        const char* name;
        std::string prefix;
        // At 30 pixels a module the side is 185 * 30 = 5550 pixels, and 5550 * 5550 is the
        // 30802500 in the message. At 14 the side is 2590 pixels, small enough to be worked on.
        int moduleSize;
        // A shell reports a process killed by a signal as 128 plus the signal's number. SIGKILL is
        // 9, so the killed case ends with 137.
        int exitCode;
        std::string message;  // the end of standard error
        bool written;
    } cases[] = {
        {"small enough, to the end", "", 8, 0, "", true},
        {"small enough, killed while it works", killedAtFont, 14, 128 + 9, "", false},
        {"too large: refused before it is read", "", 30, 1,
         "quorell-cli: cannot draw the caption: the image would be too large: 30802500 pixels\n",
         false},
    };
    // 2953 bytes are the most a version 40 code holds in byte mode. '#' is outside the QR
    // alphanumeric set, so the text cannot be packed more tightly into a smaller code.
    const std::string password(2953, '#');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The folder must exist, or the tool might turn to another place for its temporary files
        // and the check that it stays empty would prove nothing.
        fs::create_directory(dir.File("tmp"));
        const std::string out = dir.File("out.png");
        // ImageMagick prefers MAGICK_TEMPORARY_PATH to TMPDIR. With it unset, temporary files
        // would go to the folder the test looks into.
        const CommandResult r = testsupport::Run(
            "env -u MAGICK_TEMPORARY_PATH TMPDIR=" + Quote(dir.File("tmp")) + " " + c.prefix +
                QUORELL_CLI + " png --module-size " + std::to_string(c.moduleSize) +
                " --caption Wi-Fi -o " + Quote(out) + " 2>&1",
            password + "\n");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_GE(r.out.size(), c.message.size());
        // Compares the end of the output alone. The smaller of the two sizes keeps the start
        // position from wrapping below zero when the output is shorter than the message, where
        // substr would throw.
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), c.message.size())), c.message);
        EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
        // A killed or refused run must leave no output file, not even a partial one.
        EXPECT_EQ(fs::exists(out), c.written);
        if (c.written) {
            EXPECT_EQ(DecodeBarcode(out), password);
        }
    }
}

TEST(Cli, PlainBarcodeNeedsNoModuleAndTheOthersSayWhatIsMissing) {
    TempDir dir;
    const std::string tool = dir.File("quorell-cli");
    // The tool is copied without its modules, so whatever succeeds below comes from the tool's own
    // code.
    fs::copy_file(QUORELL_CLI, tool);
    const std::string png = dir.File("plain.png");
    ASSERT_EQ(testsupport::Run(Quote(tool) + " png -o " + Quote(png), "hunter2\n").exitCode, 0);
    EXPECT_EQ(DecodeBarcode(png), "hunter2");
    // Help and usage errors are the tool's own, whatever the command.
    for (const char* line : {"seal --help", "png --cert x --help", "generate --bogus"}) {
        const CommandResult r = testsupport::Run(Quote(tool) + " " + line + " 2>&1");
        // Help and usage errors are settled before the module is loaded. That holds for `png
        // --cert x --help` too, although --cert would need the module for real work.
        EXPECT_EQ(r.out.find("cannot load"), std::string::npos) << line << ": " << r.out;
    }

    // Every command line that needs the module, by command or by option.
    const std::string cert = Quote(Fixture("rsa-cert.pem"));
    const std::string out = Quote(dir.File("out"));
    // The elements of the braced list must share one type for the loop to deduce it. The others
    // are already strings, hence the explicit std::string around the last, a bare literal.
    for (const std::string& line :
         {"seal --cert " + cert + " -o " + out, "png --cert " + cert + " -o " + out,
          "png --caption=Wi-Fi -o " + out, "png -o " + out + " --caption ''", "thumbprint " + cert,
          std::string("generate --length 9")}) {
        // A good password is supplied each time, so that the missing module is the one thing these
        // commands can fail on.
        const CommandResult r = testsupport::Run(Quote(tool) + " " + line + " 2>&1", "hunter2\n");
        EXPECT_EQ(r.exitCode, 1) << line;
        // An empty caption needs the module as well: the option's presence decides, not its value,
        // and both ways to write a value are recognised.
        EXPECT_NE(r.out.find("cannot load quorell-cli-extras.so"), std::string::npos)
            << line << ": " << r.out;
        EXPECT_FALSE(fs::exists(dir.File("out"))) << line;
    }
    // An option's value is no option: "--cert" as the output file's name.
    const std::string named = dir.File("--cert");
    // The tool runs inside the folder so that the bare word --cert names a file there. If it were
    // taken for the option, the missing module would make the run fail.
    ASSERT_EQ(testsupport::Run(
                  "cd " + Quote(dir.Path().string()) + " && " + Quote(tool) + " png -o --cert",
                  "hunter2\n")
                  .exitCode,
              0);
    EXPECT_EQ(DecodeBarcode(named), "hunter2");
}

TEST(Cli, TheModuleExportsOnlyItsEntryPoint) {
    const std::string module =
        (fs::path(QUORELL_CLI).parent_path() / "quorell-cli-extras.so").string();
    // Lists the symbols the module offers to whoever loads it. Those it merely uses from other
    // libraries are left out.
    const CommandResult r = testsupport::Run("nm -D --defined-only " + Quote(module));
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.out);
    std::vector<std::string> names;
    // A line has an address, a type letter and a name, and the loop reads them as three words at a
    // time.
    for (std::string address, type, name; lines >> address >> type >> name;) {
        names.push_back(name);
    }
    // Exactly one name is allowed, so a helper that became visible by accident fails the test as
    // surely as a missing entry point.
    EXPECT_EQ(names, std::vector<std::string>{"QuorellCliRun"}) << r.out;
}

TEST(Cli, CxxObjectsCrossOnlyBetweenModulesOfOneSharedCxxLibrary) {
    // The pdf module hands C++ objects to the extras module: safe while both
    // take the one shared libstdc++, and while the tool, which carries its
    // own, never loads the pdf module itself.
    const fs::path folder = fs::path(QUORELL_CLI).parent_path();
    // The expected names must stay in alphabetical order, because the names found are sorted
    // before the two lists are compared.
    const struct {
        const char* module;
        std::vector<std::string> entries;
    } modules[] = {{"quorell-cli-extras.so", {"QuorellCliRun"}},
                   {"quorell-cli-pdf.so", {"QuorellReadPdfCodes", "QuorellReadSheetPage"}}};
    for (const auto& m : modules) {
        const std::string file = Quote((folder / m.module).string());
        const CommandResult exported = testsupport::Run("nm -D --defined-only " + file);
        ASSERT_EQ(exported.exitCode, 0) << m.module;
        std::istringstream lines(exported.out);
        std::vector<std::string> names;
        for (std::string address, type, name; lines >> address >> type >> name;) {
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, m.entries) << m.module << ": " << exported.out;
        const CommandResult needed = testsupport::Run("readelf -d " + file);
        ASSERT_EQ(needed.exitCode, 0) << m.module;
        // A NEEDED entry means that the loader supplies the library at run time. A module with a
        // C++ library linked into it would have no such entry and would bring its own copy.
        EXPECT_TRUE(std::regex_search(
            needed.out, std::regex(R"(\(NEEDED\) +Shared library: \[libstdc\+\+\.so\.6\])")))
            << m.module << ": " << needed.out;
    }
    // The name of a module to load is stored in the binary as plain text, so a search through its
    // bytes shows whether the binary refers to it.
    const auto mentions = [](const std::string& file, const std::string& text) {
        return ReadFile(file).find(text) != std::string::npos;
    };
    EXPECT_TRUE(mentions((folder / "quorell-cli-extras.so").string(), "quorell-cli-pdf.so"));
    // The check before this one shows that the search finds the name where it is present, which
    // gives its absence here a meaning.
    EXPECT_FALSE(mentions(QUORELL_CLI, "quorell-cli-pdf.so"));
}

/// Whether `text` names `option` as a word of its own: "--length" is not
/// named by "--length-x", nor "-o" by "--o".
bool Names(const std::string& text, const std::string& option) {
    // Lowercase letters and dashes continue a name; a space, bracket, comma or line end closes it.
    const auto partOfAName = [](char c) { return std::islower(c) || c == '-'; };
    for (std::size_t at = text.find(option); at != std::string::npos;
         at = text.find(option, at + 1)) {
        const std::size_t end = at + option.size();
        // Both neighbours are checked, with the ends of the text counting as borders. In
        // "--length-x" the match for "--length" is followed by a dash and is passed over; the
        // search then goes on one character later, so a proper mention further along is still
        // found.
        if ((at == 0 || !partOfAName(text[at - 1])) &&
            (end == text.size() || !partOfAName(text[end]))) {
            return true;
        }
    }
    return false;
}

/// The manual's entry for `command` under COMMANDS, dashes unescaped.
std::string ManualEntry(const std::string& command) {
    // The manual writes a dash as `\-`. Without this step a search for "--length" would find
    // nothing in it.
    const std::string manual =
        std::regex_replace(ReadFile(QUORELL_CLI_MANUAL), std::regex(R"(\\-)"), "-");
    const std::size_t begin = manual.find(".TP\n.B " + command + "\n");
    if (begin == std::string::npos) {
        return std::string();
    }
    // The entry ends at the next section or at the next command's entry, whichever comes first. A
    // search that finds nothing gives npos, the largest value there is, so the minimum ignores it.
    std::size_t end = manual.find("\n.SH", begin);
    for (const CliCommand& other : CliCommands()) {
        // Starting one character after `begin` keeps the command from finding its own heading,
        // which would make the entry empty.
        const std::size_t next = manual.find(".TP\n.B " + other.name + "\n", begin + 1);
        end = std::min(end, next);
    }
    return manual.substr(begin, end - begin);
}

TEST(Cli, EveryCommandHasHelp) {
    // The table is what the parser takes; the tool's help, its usage and the
    // manual must each name all of it, and the help nothing else.
    const std::regex named(R"((^|[ \[,])(--?[a-z][a-z-]*))");
    const CommandResult usage = Cli("--help");
    EXPECT_EQ(usage.exitCode, 0);
    // With an empty table the loop below would check nothing and the test would pass.
    ASSERT_FALSE(CliCommands().empty());
    for (const CliCommand& command : CliCommands()) {
        const CommandResult r = Cli(command.name + " --help");
        EXPECT_EQ(r.exitCode, 0) << command.name;
        EXPECT_NE(r.out.find("quorell-cli " + command.name), std::string::npos);
        EXPECT_NE(usage.out.find("\n  " + command.name + " "), std::string::npos) << command.name;
        const std::string entry = ManualEntry(command.name);
        EXPECT_FALSE(entry.empty()) << "quorell-cli.1 has no entry for " << command.name;
        // The synopsis is the help's text up to the first blank line.
        const std::string synopsis = r.out.substr(0, r.out.find("\n\n"));
        // Collects the names and aliases the parser takes for this command, against which the
        // help's own words are checked at the end.
        std::set<std::string> own;
        for (const CliOption& option : command.options) {
            own.insert(option.name);
            if (!option.alias.empty()) {
                own.insert(option.alias);
                EXPECT_TRUE(Names(r.out, option.alias)) << command.name << " " << option.alias;
                EXPECT_TRUE(Names(entry, option.alias))
                    << "quorell-cli.1 does not document " << command.name << " " << option.alias;
            }
            EXPECT_TRUE(Names(r.out, option.name)) << command.name << " " << option.name;
            EXPECT_TRUE(Names(entry, option.name))
                << "quorell-cli.1 does not document " << command.name << " " << option.name;
            // A required option stands bare in the synopsis, any other in brackets.
            if (option.required) {
                EXPECT_TRUE(Names(synopsis, option.name)) << command.name << " " << option.name;
            }
            if (Names(synopsis, option.name)) {
                // "Stands bare" and "is required" must agree. For `[--margin N]` the search finds
                // "[--margin ", so the option is not bare and must not be required. The two forms
                // searched for cover an option with a value and one without.
                EXPECT_EQ(synopsis.find("[" + option.name + " ") == std::string::npos &&
                              synopsis.find("[" + option.name + "]") == std::string::npos,
                          option.required)
                    << command.name << " " << option.name;
            }
        }
        // The other direction: each option-like word in the help must be in the table. Its second
        // group is the option itself, without the space, bracket or comma that the pattern needs
        // in front of it.
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), named), end; it != end; ++it) {
            EXPECT_EQ(own.count((*it)[2]), 1u)
                << command.name << "'s help names " << (*it)[2] << ", which it does not take";
        }
    }
}

TEST(Cli, TheRangesTheHelpStatesAreTheOnesTheCommandAccepts) {
    // The help is read as a user reads it; the tool is the witness of what holds.
    const std::regex stated(R"(^  (--[a-z-]+) N .* (\d+) to (\d+) \(default (\d+)\)$)");
    int ranges = 0;
    const struct {
        const char* command;
        // What the command needs besides the option under test. `png` demands an output, and
        // standard output leaves no file to clean up.
        const char* rest;
    } commands[] = {{"png", " -o -"}, {"generate", ""}};
    for (const auto& [command, rest] : commands) {
        const std::string help = Cli(std::string(command) + " --help").out;
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            // The whole line must fit the pattern. A line that states no range and default, such
            // as the synopsis, is skipped.
            if (!std::regex_match(line, m, stated)) {
                continue;
            }
            ++ranges;
            const long min = std::stol(m[2]);
            const long max = std::stol(m[3]);
            const long fallback = std::stol(m[4]);
            // A default outside its own range would be a value the user could not type.
            EXPECT_TRUE(min <= fallback && fallback <= max) << line;
            const auto run = [&](long value) {
                return Cli(std::string(command) + " " + m[1].str() + " " + std::to_string(value) +
                               rest,
                           "abc\n")
                    .exitCode;
            };
            EXPECT_EQ(run(min), 0) << line;
            EXPECT_EQ(run(max), 0) << line;
            // One step outside either end must be refused as a usage error. For --length, with a
            // range of 8 to 255, these are 7 and 256.
            EXPECT_EQ(run(min - 1), 2) << line;
            EXPECT_EQ(run(max + 1), 2) << line;
        }
    }
    // --module-size, --margin, --dpi, --length and --count.
    EXPECT_EQ(ranges, 5);
}

struct KindCase {
    // Serves as the test's name, so it must be distinct and made of letters and digits.
    const char* label;
    const char* make;     // writes $OUT with openssl from the RSA fixtures $KEY and $CERT
    const char* command;  // CERT stands for the file made, OUT for an output file
    // The text expected after "cannot read certificate '...': ", word for word to the end of the
    // line.
    const char* reason;
};

// GoogleTest finds this overload by the type's namespace and prints the label in its reports,
// where it would otherwise dump the struct's bytes.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.label;
}

class CliFileKinds : public ::testing::TestWithParam<KindCase> {};

// What the file is instead of a certificate, in the one line every command
// that reads a certificate writes, on a terminal: one that asked for an
// encrypted key's password would be seen asking here, or wait until the
// time runs out.
TEST_P(CliFileKinds, SayWhatTheFileIsWithoutAskingForAPassword) {
    const KindCase& c = GetParam();
    // `script` runs a command on a terminal of its own. Without a terminal a prompt for a password
    // might not appear, and the test would miss it.
    ASSERT_TRUE(testsupport::HaveProgram("script"));
    TempDir dir;
    // The name suggests a certificate whatever the file holds, so the answer has to come from the
    // content.
    const std::string file = dir.File("device.crt");
    // The recipe reads its paths from the environment and runs under `sh -e`, so a failing openssl
    // command stops the test here and not with a misleading message later.
    ASSERT_EQ(testsupport::Run("OUT=" + Quote(file) + " KEY=" + Quote(Fixture("rsa-key.pem")) +
                               " CERT=" + Quote(Fixture("rsa-cert.pem")) + " sh -ec " +
                               Quote(c.make) + " 2>/dev/null")
                  .exitCode,
              0);
    std::string args = c.command;
    // The first CERT is replaced, and there must be one: `replace` throws when the position is
    // npos. OUT is optional, since `thumbprint` writes no file.
    args.replace(args.find("CERT"), 4, Quote(file));
    if (const std::size_t at = args.find("OUT"); at != std::string::npos) {
        args.replace(at, 3, Quote(dir.File("out.file")));
    }
    // The password to seal comes from a file; the terminal is left to ask on.
    const std::string password = dir.File("password");
    testsupport::WriteFile(password, "pw\n");
    // `-e` makes `script` end with the tool's exit code, which the outer shell then prints. The
    // log goes to /dev/null, and `script` itself gets no input, so nothing could answer a prompt.
    const CommandResult r =
        testsupport::Run("timeout 60 script -qec " +
                         Quote(std::string(QUORELL_CLI) + " " + args + " <" + Quote(password)) +
                         " /dev/null </dev/null; echo \"exit $?\"");
    // The terminal turns the tool's "\n" into "\r\n", while the exit line comes from the shell
    // outside it and keeps a plain "\n". Equality over the whole output leaves no room for a
    // prompt before or after the message.
    EXPECT_EQ(r.out,
              "quorell-cli: cannot read certificate '" + file + "': " + c.reason + "\r\nexit 1\n");
    EXPECT_FALSE(fs::exists(dir.File("out.file")));
}

// The encrypted key comes in two forms, PKCS #8 and the traditional one with its encryption noted
// in the PEM header. Both must be recognised as keys without the password, as must the PKCS #12
// bundle. The three commands that read a certificate each appear at least once.
INSTANTIATE_TEST_SUITE_P(
    Table, CliFileKinds,
    ::testing::Values(
        KindCase{"EncryptedKeyThumbprint",
                 "openssl pkcs8 -topk8 -in \"$KEY\" -v2 aes-128-cbc -passout pass:pw -out \"$OUT\"",
                 "thumbprint CERT",
                 "this is a private key, not a certificate: choose the device's certificate, "
                 "never its key"},
        KindCase{"EncryptedTraditionalKeySeal",
                 "openssl rsa -in \"$KEY\" -traditional -aes128 -passout pass:pw -out \"$OUT\"",
                 "seal --cert CERT -o OUT",
                 "this is a private key, not a certificate: choose the device's certificate, "
                 "never its key"},
        KindCase{"Pkcs12Png",
                 "openssl pkcs12 -export -in \"$CERT\" -inkey \"$KEY\" -passout pass:pw -out "
                 "\"$OUT\"",
                 "png --cert CERT -o OUT",
                 "this is a PKCS #12 bundle, not a certificate: export the certificate alone "
                 "(openssl pkcs12 -nokeys -clcerts)"},
        KindCase{"RequestSeal", "openssl req -new -key \"$KEY\" -subj /CN=device -out \"$OUT\"",
                 "seal --cert CERT -o OUT",
                 "this is a certificate request, not a certificate: choose the certificate issued "
                 "for it"},
        KindCase{"PublicKeyThumbprint", "openssl pkey -in \"$KEY\" -pubout -out \"$OUT\"",
                 "thumbprint CERT",
                 "this is a public key alone, not a certificate: choose the device's "
                 "certificate"}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.label); });

}  // namespace
