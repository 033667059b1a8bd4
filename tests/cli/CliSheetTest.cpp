// quorell-cli sheet, checked from outside: poppler renders the PDF, zbarimg
// reads each label, openssl opens each envelope with its device's key only.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <sstream>

#include "core/sheet/SheetLayout.h"
#include "support/BarcodeWitness.h"
#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CommandResult;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

CommandResult Shell(const std::string& command) {
    return testsupport::Run(command);
}

/// Devices made once for all the tests: three RSA certificates with their
/// keys (one saved as DER), one EC certificate, one without a subject key
/// identifier.
class CliSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<TempDir>();
        const std::string certs = s_dir->File("certs");
        ASSERT_EQ(Shell("mkdir " + Quote(certs)).exitCode, 0);
        const std::string req = "openssl req -config /dev/null -x509 -days 30 -nodes ";
        for (const char* name : {"a", "b", "c"}) {
            ASSERT_EQ(Shell("cd " + Quote(certs) + " && " + req + "-newkey rsa:2048 -keyout " +
                            name + ".key -subj /CN=" + name +
                            " -addext subjectKeyIdentifier=hash -out " + name + ".pem 2>/dev/null")
                          .exitCode,
                      0);
        }
        ASSERT_EQ(Shell("cd " + Quote(certs) + " && openssl x509 -in b.pem -outform DER -out b.der")
                      .exitCode,
                  0);
        ASSERT_EQ(Shell("cd " + Quote(certs) + " && " + req +
                        "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout ec.key -subj /CN=ec "
                        "-addext subjectKeyIdentifier=hash -out ec.pem 2>/dev/null")
                      .exitCode,
                  0);
        ASSERT_EQ(Shell("cd " + Quote(certs) + " && " + req +
                        "-newkey rsa:2048 -keyout noski.key -subj /CN=noski -out noski.pem "
                        "2>/dev/null")
                      .exitCode,
                  0);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::string Cert(const std::string& name) { return s_dir->File("certs/" + name); }

    /// Writes the manifest beside the certificates' folder with `mode`.
    static std::string Manifest(const TempDir& dir, const std::string& text, mode_t mode = 0600) {
        const std::string path = dir.File("devices.csv");
        WriteFile(path, text);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        // Certificates are named relative to the manifest's folder.
        EXPECT_EQ(::symlink((s_dir->Path() / "certs").c_str(), dir.File("certs").c_str()), 0);
        return path;
    }

    static std::unique_ptr<TempDir> s_dir;
};

std::unique_ptr<TempDir> CliSheet::s_dir;

/// From another folder than the manifest's, so relative paths must resolve there.
CommandResult Sheet(const std::string& args) {
    return Shell("cd / && " + std::string(QUORELL_CLI) + " sheet " + args + " 2>&1");
}

/// One label of the PDF as poppler renders it at 300 dpi, read by zbarimg.
std::string ReadLabel(const std::string& pdf, const SheetLayout& layout, int index,
                      const TempDir& dir) {
    const SheetLayout::Place place = layout.PlaceOf(index);
    const auto px = [](double mm) { return std::to_string(static_cast<int>(mm / 25.4 * 300)); };
    const std::string png = dir.File("label-" + std::to_string(index));
    const std::string page = std::to_string(place.page + 1);
    EXPECT_EQ(Shell("pdftoppm -r 300 -gray -png -singlefile -f " + page + " -l " + page + " -x " +
                    px(place.x) + " -y " + px(place.y) + " -W " + px(layout.LabelSize()) + " -H " +
                    px(layout.LabelSize()) + " " + Quote(pdf) + " " + Quote(png))
                  .exitCode,
              0);
    return testsupport::DecodeBarcode(png + ".png");
}

std::string InfoField(const std::string& pdf, const std::string& name) {
    const std::string info = "\n" + Shell("pdfinfo " + Quote(pdf)).out;
    const std::size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos) {
        return std::string();
    }
    const std::size_t value = info.find_first_not_of(' ', at + name.size() + 2);
    return info.substr(value, info.find('\n', value) - value);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string OneLine(std::string thumbprint) {
    thumbprint.erase(std::remove(thumbprint.begin(), thumbprint.end(), '\n'), thumbprint.end());
    return thumbprint;
}

TEST_F(CliSheet, SealsEveryLabelForItsOwnDeviceAndRecordsOnlyWhatWasGenerated) {
    const TempDir dir;
    const std::string manifest = Manifest(dir,
                                          "name,certificate,password\n"
                                          "lobby-1,certs/a.pem,correct horse battery\n"
                                          "lobby-2,certs/b.der,\n"
                                          "\"gate, north\",certs/c.pem,\n");
    const std::string pdf = dir.File("sheet.pdf");
    const std::string record = dir.File("record.csv");
    const CommandResult r = Sheet("--paper a4 --length 20 --no-punctuation --record " +
                                  Quote(record) + " " + Quote(manifest) + " -o " + Quote(pdf));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(InfoField(pdf, "Pages"), "1");
    EXPECT_EQ(InfoField(pdf, "Page size"), "595.276 x 841.89 pts (A4)");

    struct stat st {};
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::vector<std::string> rows = Lines(ReadFile(record));
    ASSERT_EQ(rows.size(), 4u) << ReadFile(record);
    EXPECT_EQ(rows[0], "name,thumbprint,password");
    const std::string names[] = {"lobby-1", "lobby-2", "\"gate, north\""};
    const std::string certs[] = {"a", "b", "c"};
    std::string passwords[] = {"correct horse battery", "", ""};
    for (int i = 0; i < 3; ++i) {
        const std::string thumbprint = cryptotest::WitnessThumbprint(Cert(certs[i] + ".pem"));
        const std::string prefix = names[i] + "," + OneLine(thumbprint) + ",";
        ASSERT_EQ(rows[i + 1].rfind(prefix, 0), 0u) << rows[i + 1];
        const std::string password = rows[i + 1].substr(prefix.size());
        if (i == 0) {
            EXPECT_EQ(password, "") << "a password of the manifest went into the record";
        } else {
            EXPECT_TRUE(std::regex_match(password, std::regex("[A-Za-z0-9]{20}"))) << password;
            passwords[i] = password;
        }
    }
    EXPECT_NE(passwords[1], passwords[2]);

    const SheetLayout layout =
        SheetLayout::Make(SheetLayout::PaperNamed("a4").Value(), 38.1).Value();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(certs[i]);
        const std::string envelope = ReadLabel(pdf, layout, i, dir);
        ASSERT_FALSE(envelope.empty());
        EXPECT_EQ(cryptotest::WitnessDecrypt(envelope, Cert(certs[i] + ".key")), passwords[i]);
        // openssl answers a wrong RSA key with a random content key, against
        // padding oracles: now and then that gives bytes, never the password.
        EXPECT_NE(cryptotest::WitnessDecrypt(envelope, Cert(certs[(i + 1) % 3] + ".key")),
                  std::optional<std::string>(passwords[i]));
    }

    const std::string text = Shell("pdftotext " + Quote(pdf) + " -").out;
    for (int i = 0; i < 3; ++i) {
        const std::string thumbprint = cryptotest::WitnessThumbprint(Cert(certs[i] + ".pem"));
        const std::size_t half = thumbprint.find('\n');
        EXPECT_NE(text.find(thumbprint.substr(0, half)), std::string::npos) << text;
        EXPECT_NE(text.find(thumbprint.substr(half + 1)), std::string::npos) << text;
    }
    for (const char* caption : {"lobby-1\n", "lobby-2\n", "gate, north\n"}) {
        EXPECT_NE(text.find(caption), std::string::npos) << text;
    }
}

TEST_F(CliSheet, LabelsGoOnAsManyPagesAsNeededAndNothingElseIsWritten) {
    const TempDir dir;
    std::string text = "name,certificate\n";
    // Letter paper holds 4 x 4 labels of 1.5 in: the 17th starts a page.
    for (int i = 1; i <= 17; ++i) {
        text += "door-" + std::to_string(i) + ",certs/a.pem\n";
    }
    const std::string manifest = Manifest(dir, text, 0644);
    const std::string pdf = dir.File("sheet.pdf");
    const CommandResult r = Sheet("--paper letter " + Quote(manifest) + " -o " + Quote(pdf));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The manifest, the certificates' link and the sheet: no record without --record.
    EXPECT_EQ(Shell("ls " + Quote(dir.Path().string())).out, "certs\ndevices.csv\nsheet.pdf\n");
    EXPECT_EQ(InfoField(pdf, "Pages"), "2");
    EXPECT_EQ(InfoField(pdf, "Page size"), "612 x 792 pts (letter)");
    const SheetLayout layout =
        SheetLayout::Make(SheetLayout::PaperNamed("letter").Value(), 38.1).Value();
    ASSERT_EQ(layout.PlaceOf(16).page, 1);
    const std::string last = ReadLabel(pdf, layout, 16, dir);
    const std::optional<std::string> password = cryptotest::WitnessDecrypt(last, Cert("a.key"));
    ASSERT_TRUE(password);
    EXPECT_EQ(password->size(), 64u);
    const std::string pageTwo = Shell("pdftotext -f 2 -l 2 " + Quote(pdf) + " -").out;
    EXPECT_NE(pageTwo.find("door-17"), std::string::npos) << pageTwo;
    EXPECT_EQ(pageTwo.find("door-16"), std::string::npos) << pageTwo;
}

// Many threads make the labels, finished in any order; the sheet has them
// in manifest order, so label i opens to device i's password. A device that
// fails after whole pages were made leaves the old sheet as it was, and no
// record.
TEST_F(CliSheet, LabelsStandInManifestOrderAndAFailingDeviceLeavesNoSheet) {
    const TempDir dir;
    std::string text = "name,certificate,password\n";
    const int devices = 24;  // two pages of 4 x 5
    for (int i = 0; i < devices; ++i) {
        text += "door-" + std::to_string(i) + ",certs/" + "abc"[i % 3] + ".pem,secret-" +
                std::to_string(i) + "\n";
    }
    const std::string manifest = Manifest(dir, text);
    const std::string pdf = dir.File("sheet.pdf");
    const CommandResult r =
        Sheet("--jobs 5 --check-pdf --paper a4 " + Quote(manifest) + " -o " + Quote(pdf));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const SheetLayout layout =
        SheetLayout::Make(SheetLayout::PaperNamed("a4").Value(), 38.1).Value();
    const TempDir images;
    for (int i = 0; i < devices; ++i) {
        const std::string key = Cert(std::string(1, "abc"[i % 3]) + ".key");
        EXPECT_EQ(cryptotest::WitnessDecrypt(ReadLabel(pdf, layout, i, images), key),
                  std::optional<std::string>("secret-" + std::to_string(i)))
            << i;
    }
    const std::string captions = Shell("pdftotext " + Quote(pdf) + " -").out;
    std::size_t at = 0;
    for (int i = 0; i < devices; ++i) {
        at = captions.find("door-" + std::to_string(i) + "\n", at);
        ASSERT_NE(at, std::string::npos) << i << captions;
    }

    const std::string sheet = ReadFile(pdf);
    WriteFile(manifest, text + "door-gone,certs/gone.pem,secret\n");
    const CommandResult failed = Sheet("--jobs 5 --record " + Quote(dir.File("record.csv")) + " " +
                                       Quote(manifest) + " -o " + Quote(pdf));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "quorell-cli: device 'door-gone' (line " + std::to_string(devices + 2) +
                              "): cannot read certificate '" + dir.File("certs/gone.pem") +
                              "': cannot be read: No such file or directory\n");
    EXPECT_EQ(ReadFile(pdf), sheet);
    EXPECT_EQ(Shell("ls " + Quote(dir.Path().string())).out, "certs\ndevices.csv\nsheet.pdf\n");
}

// On a terminal one line counts the labels done and is cleared at the end;
// elsewhere (every other test) standard error holds errors only.
TEST_F(CliSheet, ATerminalSeesHowManyLabelsAreDone) {
    const TempDir dir;
    const std::string manifest =
        Manifest(dir, "name,certificate\nx-1,certs/a.pem\nx-2,certs/b.pem\nx-3,certs/c.pem\n");
    const std::string pdf = dir.File("sheet.pdf");
    const std::string log = dir.File("terminal.log");
    const CommandResult r =
        Shell("cd / && script -qec " +
              Quote(std::string(QUORELL_CLI) + " sheet " + Quote(manifest) + " -o " + Quote(pdf)) +
              " " + Quote(log) + " </dev/null");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string seen = ReadFile(log);
    EXPECT_NE(seen.find("\r\033[Kquorell-cli: 3 of 3 labels\r\033[K"), std::string::npos) << seen;
    EXPECT_EQ(InfoField(pdf, "Pages"), "1");
}

struct SheetError {
    const char* label;
    std::string manifest;
    mode_t mode;
    std::string args;
    int exitCode;
    std::string output;  // all of standard error; MAN is the manifest's path
};

class CliSheetErrors : public CliSheet, public ::testing::WithParamInterface<SheetError> {};

TEST_P(CliSheetErrors, OneLineEachAndNoFileBehind) {
    const SheetError& c = GetParam();
    const TempDir dir;
    const std::string manifest = Manifest(dir, c.manifest, c.mode);
    const CommandResult r = Sheet(c.args + " --record " + Quote(dir.File("record.csv")) + " " +
                                  Quote(manifest) + " -o " + Quote(dir.File("sheet.pdf")));
    EXPECT_EQ(r.exitCode, c.exitCode);
    std::string expected = c.output;
    for (std::size_t at; (at = expected.find("MAN")) != std::string::npos;) {
        expected.replace(at, 3, manifest);
    }
    if (expected.find("SEALED") != std::string::npos) {
        // As large as the same password sealed by itself for the same device.
        const std::string password = c.manifest.substr(c.manifest.rfind(',') + 1);
        const std::size_t sealed = testsupport::Run(std::string(QUORELL_CLI) + " seal --cert " +
                                                        Quote(Cert("a.pem")) + " -o -",
                                                    password)
                                       .out.size();
        ASSERT_GT(sealed, 2700u);
        expected.replace(expected.find("SEALED"), 6, std::to_string(sealed));
    }
    for (std::size_t at; (at = expected.find("DIR/")) != std::string::npos;) {
        expected.replace(at, 4, dir.Path().string() + "/");
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(Shell("ls " + Quote(dir.Path().string())).out, "certs\ndevices.csv\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliSheetErrors,
    ::testing::Values(
        SheetError{"unusable_certificates",
                   "name,certificate\nok,certs/a.pem\nlobby-ec,certs/ec.pem\nlobby-noski,certs/"
                   "noski.pem\nlobby-gone,certs/gone.pem\nlobby-key,certs/a.key\n",
                   0600, "", 1,
                   "quorell-cli: device 'lobby-ec' (line 3): certificate 'DIR/certs/ec.pem': This "
                   "certificate has an elliptic-curve key; the device certificate must have an "
                   "RSA key.\n"
                   "quorell-cli: device 'lobby-noski' (line 4): certificate "
                   "'DIR/certs/noski.pem': This certificate has no subject key identifier.\n"
                   "quorell-cli: device 'lobby-gone' (line 5): cannot read certificate "
                   "'DIR/certs/gone.pem': cannot be read: No such file or directory\n"
                   "quorell-cli: device 'lobby-key' (line 6): cannot read certificate "
                   "'DIR/certs/a.key': not a DER or PEM certificate\n"},
        SheetError{"bad_line", "name,certificate\nok,certs/a.pem\nbroken\n", 0600, "", 1,
                   "quorell-cli: manifest 'MAN': line 3: expected 2 fields, found 1\n"},
        SheetError{"passwords_readable_by_others",
                   "name,certificate,password\nok,certs/a.pem,hunter2\n", 0640, "", 1,
                   "quorell-cli: 'MAN' holds passwords but is readable by others (mode 0640); "
                   "run: chmod go-rwx 'MAN'\n"},
        SheetError{"too_large",
                   "name,certificate,password\nbig,certs/a.pem," + std::string(2700, 'x') + "\n",
                   0600, "", 1,
                   "quorell-cli: device 'big' (line 2): the sealed password (SEALED bytes) is too "
                   "large for a QR code\n"},
        SheetError{"size_unit", "name,certificate\nok,certs/a.pem\n", 0600, "--size 40cm", 2,
                   "quorell-cli sheet: --size: '40cm' is not a length such as 40mm or 1.5in\n"
                   "Try 'quorell-cli sheet --help'.\n"},
        SheetError{"jobs", "name,certificate\nok,certs/a.pem\n", 0600, "--jobs 0", 2,
                   "quorell-cli sheet: option --jobs takes a whole number from 1 to 1024, not "
                   "'0'\nTry 'quorell-cli sheet --help'.\n"},
        SheetError{"paper", "name,certificate\nok,certs/a.pem\n", 0600, "--paper a3", 2,
                   "quorell-cli sheet: --paper: unknown paper 'a3'; use a4 or letter\n"
                   "Try 'quorell-cli sheet --help'.\n"},
        SheetError{"label_larger_than_paper", "name,certificate\nok,certs/a.pem\n", 0600,
                   "--size 250mm --paper a4", 1,
                   "quorell-cli: a label of 250.0 mm does not fit on a4 paper\n"},
        SheetError{"no_characters", "name,certificate\nok,certs/a.pem\n", 0600,
                   "--no-lowercase --no-uppercase --no-digits --no-punctuation", 1,
                   "quorell-cli: no characters left to draw from: every class is off or "
                   "excluded\n"}),
    [](const ::testing::TestParamInfo<SheetError>& info) { return info.param.label; });

// The refusal names the module size and the smallest label that would do;
// that size is then accepted and one millimetre less is not.
TEST_F(CliSheet, SmallModulesAreRefusedWithTheSizeThatWouldDo) {
    const TempDir dir;
    const std::string manifest = Manifest(dir, "name,certificate\nlobby-3,certs/a.pem\n");
    const std::string pdf = dir.File("sheet.pdf");
    const auto run = [&](const std::string& size) {
        return Sheet("--size " + size + " " + Quote(manifest) + " -o " + Quote(pdf));
    };
    const CommandResult refused = run("20mm");
    EXPECT_EQ(refused.exitCode, 1);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(refused.out, m,
                                 std::regex("quorell-cli: label 'lobby-3': modules would be "
                                            "(0\\.[0-9]{2}) mm; use --size ([0-9]+)mm or more\n")))
        << refused.out;
    const int suggested = std::stoi(m[2]);
    // 20 mm over the symbol and its quiet zone, as many modules as 0.3 mm
    // needs at the suggested size.
    const double modulesAcross = 20 / std::stod(m[1]);
    EXPECT_NEAR(suggested, std::ceil(modulesAcross * 0.3), 1) << refused.out;
    EXPECT_FALSE(::access(pdf.c_str(), F_OK) == 0);

    EXPECT_EQ(run(std::to_string(suggested - 1) + "mm").exitCode, 1);
    EXPECT_EQ(run(std::to_string(suggested) + "mm").exitCode, 0);
    EXPECT_EQ(Sheet("--size " + std::to_string(suggested) + "mm --min-module 0.5 " +
                    Quote(manifest) + " -o " + Quote(pdf))
                  .exitCode,
              1);
}

}  // namespace
