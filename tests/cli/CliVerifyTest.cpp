// quorell-cli verify, run on what provisioning teams hold: the printed sheet,
// a photo of it, exported images; the certificates, keys and record made by
// openssl and by `sheet` itself.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <regex>

#include "support/TestSupport.h"

namespace {

using testsupport::CommandResult;
using testsupport::Lines;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Runs a shell command line; input reaches the command as standard input and is empty when
// omitted. Paths built into a command need Quote, since the shell splits and expands the string.
CommandResult Shell(const std::string& command, const std::string& input = std::string()) {
    return testsupport::Run(command, input);
}

/// The key identifier as openssl prints it: "53:87:...:84".
std::string KeyId(const std::string& cert) {
    // openssl prints a heading that ends in ": " and then the value, by itself on an indented
    // line. The colons inside the value have a hex digit after them, not a space, so the first ":
    // " is the end of the heading.
    const std::string out =
        Shell("openssl x509 -noout -ext subjectKeyIdentifier -in " + Quote(cert)).out;
    const std::size_t colon = out.find(": ");
    // Skips both blanks and the line break after the heading, so the value is found on the same
    // line or the next. If openssl printed nothing, start is npos and substr throws
    // std::out_of_range instead of yielding an empty identifier that might match by accident.
    const std::size_t start = out.find_first_not_of(" \n", colon + 1);
    return out.substr(start, out.find('\n', start) - start);
}

// The names are relative, so these options work only in a command that first changes to Dir(). The
// trailing space lets a test append the file name directly. The second device's key is given in
// its DER form, so both encodings are read in one run.
constexpr const char* kEverything =
    "--manifest devices.csv --record record.csv --key a.key --key b.der --key ec.key ";

// Standard output and standard error are kept apart, because the tests compare both exactly:
// result lines on one, the summary or error on the other. The -1 stands until a real exit code is
// stored.
struct Printed {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// One sheet made once: RSA devices lobby-1 and lobby-2 (its key saved as
/// DER) and a P-256 device gate, with generated passwords in the record;
/// besides them a device c the manifest does not name.
class CliVerify : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, and the tests then share the
    // files, so a test must not change what is made here. CliVerifyOutcomes calls it again for its
    // own suite and gets a new folder, new keys and new passwords.
    static void SetUpTestSuite() {
        s_dir = std::make_unique<TempDir>();
        // The empty configuration keeps the machine's own openssl settings out of the
        // certificates. The subject key identifier is therefore asked for explicitly, as KeyId
        // reads it back. With -nodes the private keys are written without a passphrase, so they
        // can be passed to --key as they are.
        const std::string req = "cd " + Quote(Dir()) +
                                " && openssl req -config /dev/null -x509 -days 30 -nodes "
                                "-addext subjectKeyIdentifier=hash ";
        for (const char* name : {"a", "b", "c"}) {
            ASSERT_EQ(Shell(req + "-newkey rsa:2048 -keyout " + std::string(name) +
                            ".key -subj /CN=" + name + " -out " + name + ".pem 2>/dev/null")
                          .exitCode,
                      0);
        }
        // Besides the P-256 pair this derives two files from the RSA keys: b.der, the same key as
        // b.key in binary form, and a-locked.key, a passphrase-protected copy of a.key for the
        // test of unusable keys.
        ASSERT_EQ(Shell(req + "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout ec.key "
                              "-subj /CN=ec -out ec.pem 2>/dev/null && "
                              "openssl pkey -in b.key -outform DER -out b.der && "
                              "openssl pkey -in a.key -aes128 -passout pass:secret -out "
                              "a-locked.key")
                      .exitCode,
                  0);
        // The row order matters: 0 is lobby-1, 1 is lobby-2 and 2 is gate, in s_passwords and in
        // the arrays of Held alike. Adding or moving a row means changing both.
        WriteFile(File("devices.csv"),
                  "name,certificate\nlobby-1,a.pem\nlobby-2,b.pem\ngate,ec.pem\n");
        // Passwords without punctuation are needed further on: the record is split at its last
        // comma, and later manifests paste the passwords into CSV without quoting. A comma or
        // quote in a password would break either step.
        const CommandResult sheet =
            Shell("cd " + Quote(Dir()) + " && " + QUORELL_CLI +
                  " sheet --paper a4 --no-punctuation --record record.csv devices.csv -o "
                  "sheet.pdf 2>&1");
        ASSERT_EQ(sheet.exitCode, 0) << sheet.out;
        // Four lines are a header and one row for each of the three devices, which is why the loop
        // reads rows[i + 1].
        const std::vector<std::string> rows = Lines(ReadFile(File("record.csv")));
        ASSERT_EQ(rows.size(), 4u);
        for (int i = 0; i < 3; ++i) {
            // The password is the last column, so whatever follows the final comma is taken; the
            // number of columns before it does not matter.
            s_passwords[i] = rows[i + 1].substr(rows[i + 1].rfind(',') + 1);
            // An empty password would make ExpectNoPassword fail on any output, because find("")
            // returns 0, not npos.
            ASSERT_FALSE(s_passwords[i].empty());
        }
    }
    // CliVerifyOutcomes inherits this, so the folder of one suite is released before the next
    // suite makes its own.
    static void TearDownTestSuite() { s_dir.reset(); }

    // Dereferences s_dir, so it may be called only between the suite's setup and teardown. As the
    // default argument of Verify it is evaluated anew at each call.
    static std::string Dir() { return s_dir->Path().string(); }
    static std::string File(const std::string& name) { return s_dir->File(name); }

    /// `verify ARGS` run in the sheet's folder, so lines name files as given.
    static Printed Verify(const std::string& args, const std::string& folder = Dir()) {
        // Standard error goes to a folder of its own, so no extra file appears beside the sheet.
        // Standard input is /dev/null, so a run that tries to read it meets end of file and
        // doesn't wait. The arguments are pasted in unquoted: a caller quotes any path that needs
        // it.
        const TempDir err;
        const CommandResult r = Shell("cd " + Quote(folder) + " && " + QUORELL_CLI + " verify " +
                                      args + " 2>" + Quote(err.File("err")) + " </dev/null");
        // The error file is read while the return value is being built, before the destructor of
        // err runs.
        return {r.exitCode, r.out, ReadFile(err.File("err"))};
    }

    /// The line of a code that held, as `verify` with all of it prints it.
    static std::string Held(const std::string& where, int device) {
        // The three arrays run in parallel and device indexes them all, so it must be 0, 1 or 2.
        // The key names carry their single quotes because verify prints them that way.
        static const char* names[] = {"lobby-1", "lobby-2", "gate"};
        static const char* certs[] = {"a.pem", "b.pem", "ec.pem"};
        static const char* keys[] = {"'a.key'", "'b.der'", "'ec.key'"};
        return where + ": " + names[device] + ": sealed for " + KeyId(File(certs[device])) +
               ", opened with " + keys[device] + ", matches the record";
    }

    // Looks for each of the three passwords in both streams. The expectations don't stop the test,
    // so a single run reports every password that leaked and where.
    static void ExpectNoPassword(const Printed& p) {
        for (const std::string& password : s_passwords) {
            EXPECT_EQ(p.out.find(password), std::string::npos) << p.out;
            EXPECT_EQ(p.err.find(password), std::string::npos) << p.err;
        }
    }

    // A pointer, so that the folder can be made in the suite's setup and released in its teardown,
    // not at program start and exit.
    static std::unique_ptr<TempDir> s_dir;
    // Filled from the record in manifest order; tests use them to make further codes of known
    // devices.
    static std::string s_passwords[3];
};

std::unique_ptr<TempDir> CliVerify::s_dir;
std::string CliVerify::s_passwords[3];

// Works on a copy, for comparisons in which the order of the lines is not part of what is tested.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(CliVerify, APrintedSheetHoldsAgainstItsManifestRecordAndKeys) {
    const Printed p = Verify(std::string(kEverything) + "sheet.pdf");
    EXPECT_EQ(p.exitCode, 0) << p.out << p.err;
    // Compared unsorted: for a sheet, the lines must come in the order of the manifest's rows.
    EXPECT_EQ(Lines(p.out),
              (std::vector<std::string>{Held("sheet.pdf page 1", 0), Held("sheet.pdf page 1", 1),
                                        Held("sheet.pdf page 1", 2)}));
    EXPECT_EQ(p.err, "");
    ExpectNoPassword(p);
}

TEST_F(CliVerify, DashIsStandardInputForOneOfTheFiles) {
    const std::string cd = "cd " + Quote(Dir()) + " && ";
    const std::string verify = std::string(QUORELL_CLI) + " verify ";
    // The shell reports the exit code of the last command in a pipe, which is verify and not cat.
    // As standard error is merged in, a stray warning would also break the exact comparison of
    // lines below.
    const CommandResult sheet = Shell(cd + "cat sheet.pdf | " + verify + kEverything + "- 2>&1");
    EXPECT_EQ(sheet.exitCode, 0) << sheet.out;
    EXPECT_EQ(Lines(sheet.out), (std::vector<std::string>{Held("standard input page 1", 0),
                                                          Held("standard input page 1", 1),
                                                          Held("standard input page 1", 2)}));
    // From a pipe, the manifest's certificates are named from the current folder.
    const CommandResult manifest = Shell(
        cd + "cat devices.csv | " + verify +
        "--manifest - --record record.csv --key a.key --key b.der --key ec.key sheet.pdf 2>&1");
    EXPECT_EQ(manifest.exitCode, 0) << manifest.out;
    EXPECT_EQ(Lines(manifest.out).size(), 3u) << manifest.out;
    // Both the manifest and the file to check claim standard input, which can be read only once.
    // The exit code is 2 for such a wrong command line, against 1 for codes that fail or keys that
    // can't be read.
    const CommandResult twice = Shell(cd + verify + "--manifest - - </dev/null 2>&1");
    EXPECT_EQ(twice.exitCode, 2) << twice.out;
    EXPECT_NE(twice.out.find("only one of the files can be -"), std::string::npos) << twice.out;
}

TEST_F(CliVerify, APhotoOfThePageAtAnAngleBlurredAndCompressedHolds) {
    const TempDir dir;
    const std::string photo = dir.File("photo.jpg");
    // Draws the page at 200 dpi, then turns it by 3 degrees with white filling the new corners,
    // blurs it and saves it as a lossy JPEG. The name page-1.png has no leading zero because
    // pdftoppm pads to the digits of the page count.
    ASSERT_EQ(Shell("pdftoppm -r 200 -f 1 -l 1 -png " + Quote(File("sheet.pdf")) + " " +
                    Quote(dir.File("page")) + " && convert " + Quote(dir.File("page-1.png")) +
                    " -background white -rotate 3 -blur 0x1.2 -quality 70 " + Quote(photo))
                  .exitCode,
              0);
    // Copied into the folder Verify runs in, so that the output names it plainly as photo.jpg.
    ASSERT_EQ(Shell("cp " + Quote(photo) + " " + Quote(File("photo.jpg"))).exitCode, 0);
    const Printed p = Verify(std::string(kEverything) + "photo.jpg");
    EXPECT_EQ(p.exitCode, 0) << p.out << p.err;
    // An image has no pages, so the place is the file name alone. Both sides are sorted, as the
    // test does not fix the order in which codes are found in a tilted photo.
    EXPECT_EQ(Sorted(Lines(p.out)),
              Sorted({Held("photo.jpg", 0), Held("photo.jpg", 1), Held("photo.jpg", 2)}));
    ExpectNoPassword(p);
}

TEST_F(CliVerify, ASheetMadeAgainWithOnePasswordChangedFailsThatLabelAndSaysWhy) {
    const TempDir dir;
    const std::string manifest = dir.File("again.csv");
    // This manifest lies in another folder, so its certificates are given through File. Only
    // lobby-2 differs: a recorded password abc becomes changed-abc, while the other two are
    // repeated as recorded.
    WriteFile(manifest, "name,certificate,password\nlobby-1," + File("a.pem") + "," +
                            s_passwords[0] + "\nlobby-2," + File("b.pem") + ",changed-" +
                            s_passwords[1] + "\ngate," + File("ec.pem") + "," + s_passwords[2] +
                            "\n");
    // The manifest holds passwords in the clear, so it is made readable by its owner alone,
    // whatever the umask gave it.
    ASSERT_EQ(::chmod(manifest.c_str(), 0600), 0);
    const std::string pdf = dir.File("again.pdf");
    ASSERT_EQ(Shell(std::string(QUORELL_CLI) + " sheet --paper a4 " + Quote(manifest) + " -o " +
                    Quote(pdf))
                  .exitCode,
              0);
    // The new sheet is checked against the first sheet's manifest and record. The certificates are
    // the same, so all three codes still open, and only the comparison of passwords can tell
    // lobby-2 apart.
    const Printed p = Verify(std::string(kEverything) + Quote(pdf));
    EXPECT_EQ(p.exitCode, 1);
    const std::string where = pdf + " page 1";
    EXPECT_EQ(Lines(p.out), (std::vector<std::string>{
                                Held(where, 0),
                                where + ": lobby-2: sealed for " + KeyId(File("b.pem")) +
                                    ", opened with 'b.der': FAILED: the password differs from "
                                    "the record's",
                                Held(where, 2)}));
    EXPECT_EQ(p.err, "quorell-cli: 1 of 3 lines FAILED\n");
    // The changed password ends in the recorded one, so this search would find it as well if the
    // failure message quoted it.
    ExpectNoPassword(p);
}

/// One file of one code, or of none, and what verify says of it.
struct OutcomeCase {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters and digits.
    const char* name;
    // Goes to the shell as written and may be empty, for cases that need neither manifest, record
    // nor key.
    const char* options;
    // A name in the sheet's folder. It is also put into the expected pattern unescaped, so its dot
    // matches any character there.
    const char* file;
    // Also decides what standard error must hold: nothing for 0, otherwise the summary of one
    // failed line.
    int exitCode;
    /// The one line on standard output after "FILE: " (or "FILE " before a
    /// page), a regular expression; <A> and <C> stand for the key identifiers of a.pem, c.pem.
    std::string line;
};

class CliVerifyOutcomes : public CliVerify, public ::testing::WithParamInterface<OutcomeCase> {
protected:
    /// The images of the table, made with quorell-cli and ImageMagick.
    static void SetUpTestSuite() {
        // This function hides the one of the base class, so GoogleTest won't run that by itself.
        // It must come first: the images below need its folder, certificates and passwords.
        CliVerify::SetUpTestSuite();
        const std::string cli = "cd " + Quote(Dir()) + " && " + QUORELL_CLI;
        // The password is read from standard input, one line. This code carries lobby-1's recorded
        // password and is sealed for lobby-1's certificate, so it should hold.
        ASSERT_EQ(Shell(cli + " png --cert a.pem -o exported.png", s_passwords[0] + "\n").exitCode,
                  0);
        // Without --cert the same password goes into a plain code, which names no recipient.
        ASSERT_EQ(Shell(cli + " png -o plain.png", s_passwords[0] + "\n").exitCode, 0);
        // Also a plain code, but with a text that no row of the record contains.
        ASSERT_EQ(Shell(cli + " png -o stranger.png", "not on any sheet\n").exitCode, 0);
        // Sealed for the certificate the manifest leaves out; c.key opens it, so the missing
        // manifest entry is the only reason to fail.
        ASSERT_EQ(Shell(cli + " png --cert c.pem -o other.png", "another sheet's\n").exitCode, 0);
        // The three octal bytes before "junk" are the start of a JPEG, so broken.jpg is taken for
        // one and fails in decoding, unlike devices.csv, which is no known type. At 8000 x 5000,
        // large.jpg stays below the limit of 64000000 pixels and must be read, not refused.
        ASSERT_EQ(Shell("cd " + Quote(Dir()) +
                        " && convert -size 300x200 xc:white blank.png && head -c 300 "
                        "exported.png >cut.png && printf '\\377\\330\\377junk' >broken.jpg && "
                        "convert exported.png -quality 90 exported.jpg && "
                        // A photo of 40 million pixels, more than ImageMagick may
                        // hold in memory whole.
                        "convert -size 8000x5000 xc:white '(' exported.png -scale 400% ')' "
                        "-gravity center -composite -quality 80 large.jpg")
                      .exitCode,
                  0);
        // A PNG whose header claims 12000 x 12000 pixels; its data never comes.
        ASSERT_EQ(Shell("cd " + Quote(Dir()) +
                        " && python3 -c 'import struct,zlib,sys\n"
                        "c=lambda t,d:struct.pack(\">I\",len(d))+t+d+struct.pack(\">I\","
                        "zlib.crc32(t+d))\n"
                        "sys.stdout.buffer.write(b\"\\x89PNG\\r\\n\\x1a\\n\"+c(b\"IHDR\","
                        "struct.pack(\">IIBBBBB\",12000,12000,8,0,0,0,0))+c(b\"IDAT\","
                        "zlib.compress(bytes(12001)))+c(b\"IEND\",b\"\"))' >huge.png")
                      .exitCode,
                  0);
        // PDFs of empty pages: 1001 of 100 pt, and one of 200 in (the most a
        // page may be), 40000 pixels wide at 200 dpi.
        const std::string pdf =
            "python3 -c 'import sys\n"
            "n=int(sys.argv[1]);side=sys.argv[2].encode()\n"
            "o=[b\"<</Type/Catalog/Pages 2 0 R>>\",b\"<</Type/Pages/Kids[\"+b\" \".join("
            "b\"%d 0 R\"%(i+3) for i in range(n))+b\"]/Count %d>>\"%n]+"
            "[b\"<</Type/Page/Parent 2 0 R/MediaBox[0 0 \"+side+b\" \"+side+b\"]>>\"]*n\n"
            "out=b\"%PDF-1.4\\n\";offs=[]\n"
            "for i,x in enumerate(o):\n"
            " offs.append(len(out));out+=b\"%d 0 obj\"%(i+1)+x+b\"endobj\\n\"\n"
            "x=len(out);out+=b\"xref\\n0 %d\\n0000000000 65535 f \\n\"%(len(o)+1)\n"
            "out+=b\"\".join(b\"%010d 00000 n \\n\"%f for f in offs)\n"
            "out+=b\"trailer<</Size %d/Root 1 0 R>>\\nstartxref\\n%d\\n%%%%EOF\\n\"%("
            "len(o)+1,x)\n"
            "sys.stdout.buffer.write(out)' ";
        // The script takes the number of pages and the side in points. 1001 is one page over the
        // limit of 1000. A side of 14400 points is 14400 / 72 = 200 inches, and at 200 dpi that is
        // the 40000 pixels named in the table.
        ASSERT_EQ(Shell("cd " + Quote(Dir()) + " && " + pdf + "1001 100 >pages.pdf && " + pdf +
                        "1 14400 >wide.pdf")
                      .exitCode,
                  0);
        // A manifest that gives lobby-1's password itself.
        WriteFile(File("given.csv"),
                  "name,certificate,password\nlobby-1,a.pem," + s_passwords[0] + "\n");
        ASSERT_EQ(::chmod(File("given.csv").c_str(), 0600), 0);
    }
};

TEST_P(CliVerifyOutcomes, OneLineSaysWhatTheCodeIsAndWhyItFails) {
    const OutcomeCase& c = GetParam();
    const Printed p = Verify(std::string(c.options) + " " + c.file);
    EXPECT_EQ(p.exitCode, c.exitCode) << p.err;
    // A copy, since the parameter is constant and the marks are replaced in place.
    std::string line = c.line;
    const struct {
        std::string mark;
        const char* cert;
    } ids[] = {{"<A>", "a.pem"}, {"<C>", "c.pem"}};
    for (const auto& id : ids) {
        // Searches from the start until no mark is left, so a mark may occur more than once. It
        // ends because an identifier contains only hex digits and colons, never a mark; neither
        // has a special meaning in a regular expression.
        for (std::size_t at; (at = line.find(id.mark)) != std::string::npos;) {
            line.replace(at, id.mark.size(), KeyId(File(id.cert)));
        }
    }
    // A PDF's lines name the page after the file.
    const std::string after = line.rfind("page ", 0) == 0 ? " " : ": ";
    // regex_match must cover the whole output, so exactly one line is accepted. The dot does not
    // match a line break, so even a pattern ending in .* can't hide a second line.
    EXPECT_TRUE(std::regex_match(p.out, std::regex(std::string(c.file) + after + line + "\n")))
        << p.out;
    EXPECT_EQ(p.err, c.exitCode == 0 ? "" : "quorell-cli: 1 of 1 lines FAILED\n");
    ExpectNoPassword(p);
}

// For an opened sealed code the wording depends on the options: with a manifest, the password
// "matches the record" of that device; with the record alone it is only "a password of the
// record". Leaving out keys is no failure, as then just the recipient is reported. Dots in key and
// file names are escaped, because each line is a regular expression.
INSTANTIATE_TEST_SUITE_P(
    Table, CliVerifyOutcomes,
    ::testing::Values(
        OutcomeCase{"ExportedPngHolds", kEverything, "exported.png", 0,
                    "lobby-1: sealed for <A>, opened with 'a\\.key', matches the record"},
        OutcomeCase{"ExportedJpegOpensWithoutManifestAndIsARecordsPassword",
                    "--record record.csv --key ec.key --key a.key", "exported.jpg", 0,
                    "lobby-1: sealed for <A>, opened with 'a\\.key', a password of the record"},
        OutcomeCase{"ThePasswordTheManifestGave", "--manifest given.csv --key a.key",
                    "exported.png", 0,
                    "lobby-1: sealed for <A>, opened with 'a\\.key', matches the manifest"},
        OutcomeCase{"LargePhotoIsReadHalved", "--record record.csv --key a.key", "large.jpg", 0,
                    "lobby-1: sealed for <A>, opened with 'a\\.key', a password of the record"},
        OutcomeCase{"WrongKey", "--manifest devices.csv --record record.csv --key b.der",
                    "exported.png", 1,
                    "lobby-1: sealed for <A>: FAILED: opens with none of the keys"},
        OutcomeCase{"WithoutKeysOnlyTheRecipientIsKnown", "--manifest devices.csv", "exported.png",
                    0, "lobby-1: sealed for <A>"},
        OutcomeCase{"PlainCodeWhereSealedOnesAreExpected",
                    "--manifest devices.csv --record record.csv", "plain.png", 1,
                    "lobby-1: plain code, a password of the record: FAILED: not sealed for a "
                    "device"},
        OutcomeCase{"PlainCodeOfTheRecord", "--record record.csv", "plain.png", 0,
                    "lobby-1: plain code, a password of the record"},
        OutcomeCase{"PlainCodeNotOfTheRecord", "--record record.csv", "stranger.png", 1,
                    "unknown device: plain code: FAILED: not a password of the record"},
        OutcomeCase{"SealedForAnotherSheetsDevice", "--manifest devices.csv --key c.key",
                    "other.png", 1,
                    "unknown device: sealed for <C>, opened with 'c\\.key': FAILED: sealed for "
                    "no certificate of the manifest"},
        OutcomeCase{"NoCode", "", "blank.png", 1, "FAILED: no QR code found"},
        // What a cut file still shows is read; here that is no code.
        OutcomeCase{"TruncatedImage", "", "cut.png", 1, "FAILED: no QR code found"},
        OutcomeCase{"BrokenImage", "", "broken.jpg", 1,
                    "FAILED: not a readable PNG or JPEG image: .*"},
        OutcomeCase{"NotAnImage", "", "devices.csv", 1, "FAILED: not a PNG, JPEG or PDF file"},
        OutcomeCase{"Missing", "", "missing.png", 1,
                    "FAILED: cannot read 'missing\\.png': No such file or directory"},
        OutcomeCase{"HugeImageRefusedFromItsHeader", "", "huge.png", 1,
                    "FAILED: the image is 12000 x 12000 pixels, more than 64000000"},
        OutcomeCase{"ThousandsOfPagesRefusedUnread", "", "pages.pdf", 1,
                    "FAILED: the PDF has 1001 pages, more than the 1000 verify reads"},
        OutcomeCase{"HugePageRefusedBeforeItIsDrawn", "", "wide.pdf", 1,
                    "page 1: FAILED: page 1 is 40000 x 40000 pixels at 200 dpi, more than "
                    "64000000"}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST_F(CliVerify, KeysThatCannotBeUsedStopTheRunBeforeAnyLine) {
    // A certificate, a passphrase-protected key and a text file that is no key at all: each is
    // refused with the same message.
    for (const char* key : {"a.pem", "a-locked.key", "devices.csv"}) {
        const Printed p = Verify(std::string("--key ") + key + " sheet.pdf");
        EXPECT_EQ(p.exitCode, 1) << key;
        // The sheet itself is good, so any output here would mean that checking had begun before
        // the keys were read.
        EXPECT_EQ(p.out, "") << key;
        EXPECT_EQ(p.err, "quorell-cli: cannot read key '" + std::string(key) +
                             "': not an unencrypted RSA or EC private key, PEM or DER\n");
    }
}

TEST_F(CliVerify, TwentyPagesVerifyInAFewSeconds) {
    const TempDir dir;
    std::string manifest = "name,certificate\n";
    // A4 holds 4 x 5 labels of 1.5 in.
    for (int i = 1; i <= 20 * 20; ++i) {
        // Even numbers get the RSA certificate and odd ones the P-256 certificate, so two keys
        // open all 400 codes. Each certificate serves 200 doors, so the recipient alone does not
        // tell which label is which.
        manifest +=
            "door-" + std::to_string(i) + "," + File(i % 2 == 0 ? "a.pem" : "ec.pem") + "\n";
    }
    WriteFile(dir.File("fleet.csv"), manifest);
    const std::string pdf = dir.File("fleet.pdf");
    ASSERT_EQ(Shell(std::string(QUORELL_CLI) + " sheet --paper a4 --record " +
                    Quote(dir.File("fleet-record.csv")) + " " + Quote(dir.File("fleet.csv")) +
                    " -o " + Quote(pdf))
                  .exitCode,
              0);
    // Confirms the page count the test relies on. With -x the whole line must match, and the exit
    // code is that of grep.
    ASSERT_EQ(Shell("pdfinfo " + Quote(pdf) + " | grep -x 'Pages: *20'").exitCode, 0);
    // Started only after the sheet is made, so the time covers the verify run and not the
    // printing.
    const auto start = std::chrono::steady_clock::now();
    const Printed p =
        Verify("--manifest " + Quote(dir.File("fleet.csv")) + " --record " +
               Quote(dir.File("fleet-record.csv")) + " --key " + Quote(File("a.key")) + " --key " +
               Quote(File("ec.key")) + " " + Quote(pdf));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(p.exitCode, 0) << p.err;
    const std::vector<std::string> lines = Lines(p.out);
    EXPECT_EQ(lines.size(), 400u);
    // Collects the lines that did not match instead of counting them, so that a failure prints the
    // labels concerned.
    std::vector<std::string> unmatched;
    std::copy_if(
        lines.begin(), lines.end(), std::back_inserter(unmatched),
        [](const std::string& l) { return l.find(", matches the record") == std::string::npos; });
    EXPECT_EQ(unmatched, std::vector<std::string>());
    // About three seconds on two cores (five under the sanitizer); room
    // for a busy machine.
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(seconds, 60.0);
#else
    // The time is checked last and without stopping the test, so a slow run still reports wrong
    // lines first.
    EXPECT_LT(seconds, 30.0);
#endif
}

}  // namespace
