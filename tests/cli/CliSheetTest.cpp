// quorell-cli sheet, checked from outside: poppler renders the PDF, zbarimg
// reads each label, openssl opens each envelope with its device's key only.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "SheetLabel.h"
#include "core/sheet/SheetLayout.h"
#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

// Runs the quorell-cli binary as a child process and judges it by exit status, printed text and
// the files it leaves. The fixture makes certificates and keys in one shared folder, which has to
// exist before a test asks for a certificate or writes a manifest. A test then writes a manifest
// into a folder of its own, where a link leads to those certificates, and runs the tool through
// Sheet() or a shell line of its own. Where labels matter, they are found in the PDF with the
// program's own SheetLayout, and what they decrypt to is compared with the manifest or the record.
extern char** environ;

namespace {

using testsupport::CommandResult;
using testsupport::Lines;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Takes a whole shell line, so redirections, pipes and a leading cd work, and the cd ends with
// that child shell. Nothing is escaped here: callers pass paths through Quote().
CommandResult Shell(const std::string& command) {
    return testsupport::Run(command);
}

/// Devices made once for all the tests: three RSA certificates with their
/// keys (one saved as DER), EC ones on P-256, P-384 and secp256k1, one
/// without a subject key identifier.
class CliSheet : public ::testing::Test {
protected:
    // GoogleTest calls this once per suite, before the suite's first test. CliSheetErrors inherits
    // it and counts as a suite of its own, so the keys are made afresh for it. A failed ASSERT
    // only leaves this function.
    static void SetUpTestSuite() {
        s_dir = std::make_unique<TempDir>();
        const std::string certs = s_dir->File("certs");
        ASSERT_EQ(Shell("mkdir " + Quote(certs)).exitCode, 0);
        // An empty configuration keeps the machine's own openssl settings, and the extensions they
        // name, out of the certificates. -nodes leaves the keys unencrypted, so neither this
        // command nor a later decryption stops to ask for a passphrase.
        const std::string req = "openssl req -config /dev/null -x509 -days 30 -nodes ";
        for (const char* name : {"a", "b", "c"}) {
            ASSERT_EQ(Shell("cd " + Quote(certs) + " && " + req + "-newkey rsa:2048 -keyout " +
                            name + ".key -subj /CN=" + name +
                            " -addext subjectKeyIdentifier=hash -out " + name + ".pem 2>/dev/null")
                          .exitCode,
                      0);
        }
        // The same certificate in a second encoding: b.key belongs to both b.pem and b.der, so a
        // label sealed from the DER file can be checked with the PEM pair.
        ASSERT_EQ(Shell("cd " + Quote(certs) + " && openssl x509 -in b.pem -outform DER -out b.der")
                      .exitCode,
                  0);
        // Each string starts with the curve's name because it is appended straight after
        // "ec_paramgen_curve:"; the rest of the string is further arguments of the same command.
        for (const char* curve : {"P-256 -keyout ec.key -subj /CN=ec -out ec.pem",
                                  "P-384 -keyout ec384.key -subj /CN=ec384 -out ec384.pem",
                                  "secp256k1 -keyout k1.key -subj /CN=k1 -out k1.pem"}) {
            ASSERT_EQ(Shell("cd " + Quote(certs) + " && " + req +
                            "-addext subjectKeyIdentifier=hash -newkey ec -pkeyopt "
                            "ec_paramgen_curve:" +
                            curve + " 2>/dev/null")
                          .exitCode,
                      0);
        }
        // The one certificate requested here without -addext subjectKeyIdentifier; the error table
        // expects it to be refused for that.
        ASSERT_EQ(Shell("cd " + Quote(certs) + " && " + req +
                        "-newkey rsa:2048 -keyout noski.key -subj /CN=noski -out noski.pem "
                        "2>/dev/null")
                      .exitCode,
                  0);
        // Two certificates that are accepted with a warning: sign.pem allows digital signatures
        // only, and expired.pem is copied from the fixtures together with its key, under names
        // that Cert() resolves.
        ASSERT_EQ(Shell("cd " + Quote(certs) + " && " + req +
                        "-newkey rsa:2048 -keyout sign.key -subj /CN=sign "
                        "-addext subjectKeyIdentifier=hash -addext keyUsage=digitalSignature "
                        "-out sign.pem 2>/dev/null && cp " +
                        Quote(QUORELL_FIXTURES_DIR "/crypto/rsa-expired-cert.pem") +
                        " expired.pem && cp " + Quote(QUORELL_FIXTURES_DIR "/crypto/rsa-key.pem") +
                        " expired.key")
                      .exitCode,
                  0);
    }
    // Empties the pointer at the end of the suite instead of at program exit, so the next suite
    // that uses this fixture fills it with a folder of its own.
    static void TearDownTestSuite() { s_dir.reset(); }

    // Takes the file name with its extension, so it serves for keys as well as certificates:
    // Cert("a.key"), Cert("b.der"). Valid only between SetUpTestSuite and TearDownTestSuite, since
    // it dereferences s_dir.
    static std::string Cert(const std::string& name) { return s_dir->File("certs/" + name); }

    /// Writes the manifest beside the certificates' folder with `mode`.
    static std::string Manifest(const TempDir& dir, const std::string& text, mode_t mode = 0600) {
        const std::string path = dir.File("devices.csv");
        WriteFile(path, text);
        // chmod sets the exact mode whatever the umask is. The mode matters because a manifest
        // that holds passwords is refused when group or others have access to it.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        // Certificates are named relative to the manifest's folder.
        EXPECT_EQ(::symlink((s_dir->Path() / "certs").c_str(), dir.File("certs").c_str()), 0);
        return path;
    }

    // Static because the suite's setup and teardown are static and each test gets a new fixture
    // object. Null outside the time between those two.
    static std::unique_ptr<TempDir> s_dir;
};

std::unique_ptr<TempDir> CliSheet::s_dir;

/// From another folder than the manifest's, so relative paths must resolve there.
CommandResult Sheet(const std::string& args) {
    // Standard error is merged into the output, so an empty out means that neither stream said
    // anything. args goes into the shell line as it stands; callers quote the paths in it.
    return Shell("cd / && " + std::string(QUORELL_CLI) + " sheet " + args + " 2>&1");
}

using clitest::ReadLabel;

// Value of one line of pdfinfo's output, or an empty string when there is no such line. The
// newline put in front lets the first line match too, and searching for newline, name and colon
// keeps a name from matching in the middle of a line.
std::string InfoField(const std::string& pdf, const std::string& name) {
    const std::string info = "\n" + Shell("pdfinfo " + Quote(pdf)).out;
    const std::size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos) {
        return std::string();
    }
    // The 2 steps over the newline and the colon: for "Pages", at + 7 is the first character after
    // "Pages:". The blanks that pad the column are skipped, and the value runs to the end of the
    // line.
    const std::size_t value = info.find_first_not_of(' ', at + name.size() + 2);
    return info.substr(value, info.find('\n', value) - value);
}

// The witness gives the thumbprint broken over two lines, as the label prints it, while the record
// holds it in one piece.
std::string OneLine(std::string thumbprint) {
    thumbprint.erase(std::remove(thumbprint.begin(), thumbprint.end(), '\n'), thumbprint.end());
    return thumbprint;
}

// Covers one password given and two left blank, a PEM and a DER certificate, and a name with a
// comma, which must be quoted in the CSV files and plain on the label.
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
    // A4 is 210 x 297 mm; at 72 points to 25.4 mm that is 595.276 x 841.89 points.
    EXPECT_EQ(InfoField(pdf, "Page size"), "595.276 x 841.89 pts (A4)");

    struct stat st {};
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions, set-id and sticky bits
    // included. The record holds passwords in the clear, so only its owner may have access.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::vector<std::string> rows = Lines(ReadFile(record));
    ASSERT_EQ(rows.size(), 4u) << ReadFile(record);
    EXPECT_EQ(rows[0], "name,thumbprint,password");
    const std::string names[] = {"lobby-1", "lobby-2", "\"gate, north\""};
    const std::string certs[] = {"a", "b", "c"};
    // Not const: the two empty entries are filled below from the record, and the labels are then
    // decrypted against the completed list.
    std::string passwords[] = {"correct horse battery", "", ""};
    for (int i = 0; i < 3; ++i) {
        const std::string thumbprint = cryptotest::WitnessThumbprint(Cert(certs[i] + ".pem"));
        const std::string prefix = names[i] + "," + OneLine(thumbprint) + ",";
        // rfind with position 0 can match only at the start, so this asks whether the row begins
        // with the prefix. Whatever follows the prefix is then the whole password field.
        ASSERT_EQ(rows[i + 1].rfind(prefix, 0), 0u) << rows[i + 1];
        const std::string password = rows[i + 1].substr(prefix.size());
        if (i == 0) {
            EXPECT_EQ(password, "") << "a password of the manifest went into the record";
        } else {
            // The pattern follows from the options: --length 20 gives the count, and
            // --no-punctuation leaves letters and digits.
            EXPECT_TRUE(std::regex_match(password, std::regex("[A-Za-z0-9]{20}"))) << password;
            passwords[i] = password;
        }
    }
    // Two blank fields must give two passwords, not one shared by the sheet.
    EXPECT_NE(passwords[1], passwords[2]);

    // 38.1 mm is 1.5 in. The command line has no --size, so this must equal the tool's default
    // label size; otherwise ReadLabel would look for the labels in the wrong places.
    const SheetLayout layout =
        SheetLayout::Make(SheetLayout::PaperNamed("a4").Value(), 38.1).Value();
    // The layout's index i is the manifest's row i. Each label is opened with its own key and then
    // tried with the next device's, the last one wrapping round: 0 with b, 1 with c, 2 with a.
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
        // The two halves are searched for separately, so the test does not depend on how pdftotext
        // joins the lines of the label.
        const std::size_t half = thumbprint.find('\n');
        EXPECT_NE(text.find(thumbprint.substr(0, half)), std::string::npos) << text;
        EXPECT_NE(text.find(thumbprint.substr(half + 1)), std::string::npos) << text;
    }
    // The newline after each name requires the caption to end there. The third has lost the quotes
    // it needed in the manifest.
    for (const char* caption : {"lobby-1\n", "lobby-2\n", "gate, north\n"}) {
        EXPECT_NE(text.find(caption), std::string::npos) << text;
    }
}

// A fleet of RSA, P-256 and P-384 devices on one sheet: each label opens
// with its own device's key only.
TEST_F(CliSheet, AMixedFleetOpensEachLabelWithItsOwnDevicesKey) {
    const TempDir dir;
    const std::string manifest = Manifest(dir,
                                          "name,certificate,password\n"
                                          "door-rsa,certs/a.pem,rsa secret\n"
                                          "door-p256,certs/ec.pem,p256 secret\n"
                                          "door-p384,certs/ec384.pem,p384 secret\n");
    const std::string pdf = dir.File("sheet.pdf");
    const CommandResult r = Sheet("--paper a4 " + Quote(manifest) + " -o " + Quote(pdf));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "");

    const SheetLayout layout =
        SheetLayout::Make(SheetLayout::PaperNamed("a4").Value(), 38.1).Value();
    const std::string certs[] = {"a", "ec", "ec384"};
    const std::string passwords[] = {"rsa secret", "p256 secret", "p384 secret"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(certs[i]);
        const std::string envelope = ReadLabel(pdf, layout, i, dir);
        ASSERT_FALSE(envelope.empty());
        EXPECT_EQ(cryptotest::WitnessDecrypt(envelope, Cert(certs[i] + ".key")), passwords[i]);
        // Both other keys are tried on each label, so an RSA key meets envelopes for EC devices
        // and the reverse.
        for (int other = 0; other < 3; ++other) {
            if (other != i) {
                // Compared as an optional, so a decryption that yields nothing passes as well as
                // one that yields other bytes; only this label's own password fails the test.
                EXPECT_NE(cryptotest::WitnessDecrypt(envelope, Cert(certs[other] + ".key")),
                          std::optional<std::string>(passwords[i]))
                    << certs[other];
            }
        }
    }
}

TEST_F(CliSheet, LabelsGoOnAsManyPagesAsNeededAndNothingElseIsWritten) {
    const TempDir dir;
    // Without a password column every password is generated, and with no --record the only way to
    // learn one is to decrypt its label.
    std::string text = "name,certificate\n";
    // Letter paper holds 4 x 4 labels of 1.5 in: the 17th starts a page.
    for (int i = 1; i <= 17; ++i) {
        text += "door-" + std::to_string(i) + ",certs/a.pem\n";
    }
    // Mode 0644 is accepted here because the manifest has no passwords in it; the error table
    // shows even 0640 refused when it has.
    const std::string manifest = Manifest(dir, text, 0644);
    const std::string pdf = dir.File("sheet.pdf");
    const CommandResult r = Sheet("--paper letter " + Quote(manifest) + " -o " + Quote(pdf));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The manifest, the certificates' link and the sheet: no record without --record.
    EXPECT_EQ(Shell("ls " + Quote(dir.Path().string())).out, "certs\ndevices.csv\nsheet.pdf\n");
    EXPECT_EQ(InfoField(pdf, "Pages"), "2");
    // Letter is 8.5 x 11 in, at 72 points to the inch 612 x 792.
    EXPECT_EQ(InfoField(pdf, "Page size"), "612 x 792 pts (letter)");
    const SheetLayout layout =
        SheetLayout::Make(SheetLayout::PaperNamed("letter").Value(), 38.1).Value();
    // Pages count from 0 and hold 16 labels, so index 16, the 17th label, is the first on page 1.
    // Checked before ReadLabel relies on it.
    ASSERT_EQ(layout.PlaceOf(16).page, 1);
    const std::string last = ReadLabel(pdf, layout, 16, dir);
    const std::optional<std::string> password = cryptotest::WitnessDecrypt(last, Cert("a.key"));
    ASSERT_TRUE(password);
    // The length generated when --length is not given.
    EXPECT_EQ(password->size(), 64u);
    // -f 2 -l 2 limits the text to the second page. door-16 must be absent from it, as the last
    // label of the first page.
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
    // A4 takes 20 of these labels, so the second page gets the remaining 4.
    const int devices = 24;  // two pages of 4 x 5
    for (int i = 0; i < devices; ++i) {
        // Neighbours have different keys and every password is different. Two labels three apart
        // share a key, but a swap of them would still show in the number after "secret-".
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
    // ReadLabel gets a folder of its own, so nothing it may leave there turns up in the listing of
    // dir at the end.
    const TempDir images;
    for (int i = 0; i < devices; ++i) {
        const std::string key = Cert(std::string(1, "abc"[i % 3]) + ".key");
        EXPECT_EQ(cryptotest::WitnessDecrypt(ReadLabel(pdf, layout, i, images), key),
                  std::optional<std::string>("secret-" + std::to_string(i)))
            << i;
    }
    const std::string captions = Shell("pdftotext " + Quote(pdf) + " -").out;
    // Each search starts where the last caption was found, so the captions must come in manifest
    // order, not merely be present. The newline keeps "door-1" from matching "door-10".
    std::size_t at = 0;
    for (int i = 0; i < devices; ++i) {
        at = captions.find("door-" + std::to_string(i) + "\n", at);
        ASSERT_NE(at, std::string::npos) << i << captions;
    }

    // Kept byte for byte: the failing run below writes to the same path and must leave exactly
    // this behind.
    const std::string sheet = ReadFile(pdf);
    // The text is rewritten with WriteFile because Manifest() would try to make the certs link a
    // second time, which fails when the name exists.
    WriteFile(manifest, text + "door-gone,certs/gone.pem,secret\n");
    const CommandResult failed = Sheet("--jobs 5 --record " + Quote(dir.File("record.csv")) + " " +
                                       Quote(manifest) + " -o " + Quote(pdf));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "quorell-cli: device 'door-gone' (line " + std::to_string(devices + 2) +
                              "): cannot read certificate '" + dir.File("certs/gone.pem") +
                              "': cannot be read: No such file or directory\n");
    EXPECT_EQ(ReadFile(pdf), sheet);
    // The record was asked for with --record, so its absence shows that the failure came before
    // anything was put in place.
    EXPECT_EQ(Shell("ls " + Quote(dir.Path().string())).out, "certs\ndevices.csv\nsheet.pdf\n");
}

/// Threads the sheet started, as strace sees them (LeakSanitizer cannot
/// run under it: leaks are left to the runs without strace).
int ThreadsStarted(const std::string& args, const TempDir& dir) {
    // Counts the logged clone calls that carry CLONE_THREAD, the flag that tells a new thread from
    // a new process. taskset ties strace to processor 0, and the programs it starts inherit that,
    // so the tool finds one processor available whatever the machine has.
    const std::string log = dir.File("clone.log");
    // The ${...:+...} form puts the caller's ASAN_OPTIONS and a colon in front only when there are
    // any, so options already set stay in force beside detect_leaks=0.
    const CommandResult r = Shell(
        "cd / && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 taskset -c 0 "
        "strace -f -qq -e trace=clone,clone3 -o " +
        Quote(log) + " " + std::string(QUORELL_CLI) + " sheet " + args + " 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    int threads = 0;
    for (const std::string& line : Lines(ReadFile(log))) {
        threads += line.find("CLONE_THREAD") != std::string::npos ? 1 : 0;
    }
    return threads;
}

// More threads than processors only cost memory (a gigabyte for --jobs
// 1024): on one processor --jobs 1024 starts what --jobs 1 starts.
TEST_F(CliSheet, JobsAreHeldToTheProcessorsAvailable) {
    const TempDir dir;
    std::string text = "name,certificate\n";
    for (int i = 0; i < 12; ++i) {
        text += "door-" + std::to_string(i) + ",certs/a.pem\n";
    }
    const std::string manifest = Manifest(dir, text);
    // Already quoted, for use in the argument strings; InfoField quotes for itself and so gets the
    // plain path.
    const std::string pdf = Quote(dir.File("sheet.pdf"));
    // The count for --jobs 1 is measured, not assumed, since threads other than the label makers
    // would be in it too. The other runs, one of them without --jobs, must match it.
    const int one = ThreadsStarted("--jobs 1 " + Quote(manifest) + " -o " + pdf, dir);
    EXPECT_EQ(ThreadsStarted("--jobs 1024 " + Quote(manifest) + " -o " + pdf, dir), one);
    EXPECT_EQ(ThreadsStarted(Quote(manifest) + " -o " + pdf, dir), one);
    EXPECT_EQ(InfoField(dir.File("sheet.pdf"), "Pages"), "1");
}

// On a terminal one line counts the labels done and is cleared at the end;
// elsewhere (every other test) standard error holds errors only.
TEST_F(CliSheet, ATerminalSeesHowManyLabelsAreDone) {
    const TempDir dir;
    const std::string manifest =
        Manifest(dir, "name,certificate\nx-1,certs/a.pem\nx-2,certs/b.pem\nx-3,certs/c.pem\n");
    const std::string pdf = dir.File("sheet.pdf");
    const std::string log = dir.File("terminal.log");
    // script runs the command on a pseudo-terminal and writes what appears there to the log; -e
    // passes on the command's exit status and -q leaves out script's own messages.
    const CommandResult r =
        Shell("cd / && script -qec " +
              Quote(std::string(QUORELL_CLI) + " sheet " + Quote(manifest) + " -o " + Quote(pdf)) +
              " " + Quote(log) + " </dev/null");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string seen = ReadFile(log);
    // A carriage return and ESC [K go back to the start of the line and erase it. The pattern asks
    // for the final count drawn on a cleared line and then cleared itself, so no counter stays on
    // the screen.
    EXPECT_NE(seen.find("\r\033[Kquorell-cli: 3 of 3 labels\r\033[K"), std::string::npos) << seen;
    EXPECT_EQ(InfoField(pdf, "Pages"), "1");
}

/// A shell command run in the background; killed and reaped by its process
/// id when it goes, unless it was waited for.
class Background {
public:
    // Starts the command without waiting for it, which Shell() cannot do. The process id is that
    // of /bin/sh, so a command whose own process must receive the signal starts with exec, which
    // puts the program in the shell's place under the same id.
    explicit Background(const std::string& command) {
        const std::string shell = "/bin/sh";
        const std::string option = "-c";
        std::string line = command;
        char* argv[] = {const_cast<char*>(shell.c_str()), const_cast<char*>(option.c_str()),
                        line.data(), nullptr};
        EXPECT_EQ(::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv, environ), 0);
    }
    ~Background() { Kill(); }
    // A copy would hold the same process id, and both destructors would signal and reap it.
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    /// Whether it has ended; its exit status is then Status().
    bool Ended() {
        // With WNOHANG waitpid returns 0 while the process runs and its id once it has ended.
        // Ending is noticed only once: the id is then dropped, because the system may give it to
        // another process and Kill() must not reach that one.
        if (m_pid > 0 && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
            m_pid = -1;
        }
        return m_pid <= 0;
    }
    // Blocks until the process ends. If Ended() or Kill() has reaped it already, the status kept
    // from then is returned at once.
    int Wait() {
        if (m_pid > 0 && ::waitpid(m_pid, &m_status, 0) == m_pid) {
            m_pid = -1;
        }
        return Status();
    }
    // Gives -1 for a process ended by a signal. Meaningful only after Ended() has returned true or
    // after Wait(): before that m_status is still 0, which reads as a successful exit.
    int Status() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }
    // Signals this one process and not its children, which go on running;
    // TwoRunsOnOneSheetAndRecordTakeTurns relies on that. The Wait() after it reaps the process,
    // so no zombie is left.
    void Kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }

private:
    // Above 0 only while there is a process to signal or to wait for.
    pid_t m_pid = -1;
    int m_status = 0;
};

/// Whether `condition` came true within two minutes, asked every 10 ms.
bool WaitFor(const std::function<bool()>& condition) {
    // The steady clock does not jump when the system time is set. The condition is asked before
    // the deadline is looked at, so it is tried at least once, and once more after the last sleep.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A run held between its two renames (a slow or network disk) while a
// second run on the same sheet and record comes to put its own in place:
// the second waits, saying so, and the sheet left is the record's.
TEST_F(CliSheet, TwoRunsOnOneSheetAndRecordTakeTurns) {
    if (!testsupport::HaveProgram("strace")) {
        GTEST_SKIP() << "needs strace";
    }
    const TempDir dir;
    // The error and exit files of both runs go here, so the listing of dir at the end shows only
    // what the runs themselves left.
    const TempDir logs;
    // Both passwords are blank, so each run generates its own. A sheet from one run beside a
    // record from the other would therefore fail to match.
    const std::string manifest =
        Manifest(dir, "name,certificate,password\nlobby-1,certs/a.pem,\nlobby-2,certs/b.pem,\n");
    const std::string pdf = dir.File("sheet.pdf");
    const std::string record = dir.File("record.csv");
    const std::string sheet = "cd / && " + std::string(QUORELL_CLI) +
                              " sheet --paper a4 --length 20 --no-punctuation --record " +
                              Quote(record) + " " + Quote(manifest) + " -o " + Quote(pdf);
    // An ordinary run first, so that a record exists whose inode can be compared while the next
    // run is under way.
    const CommandResult made = Shell(sheet);
    ASSERT_EQ(made.exitCode, 0) << made.out;
    struct stat old {};
    ASSERT_EQ(::stat(record.c_str(), &old), 0);

    // The tracer holds the first run at its second rename until the
    // tracer is killed; LeakSanitizer cannot work under it.
    const std::string firstErrors = logs.File("first.err");
    const std::string firstExit = logs.File("first.exit");
    // The delay is in microseconds: 600 s, well beyond the two waits of at most two minutes each
    // that come before Kill(). exec makes the process id strace's own. The inner sh outlives the
    // tracer and writes the run's exit status to a file, as the run is not this process's child
    // and cannot be waited for.
    Background first(
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec strace -f -qq -o "
        "/dev/null -e inject=renameat2:delay_enter=600000000:when=2 sh -c " +
        Quote(sheet + " 2>" + Quote(firstErrors) + "; echo $? >" + Quote(firstExit)));
    // A rename puts another file, with another inode, at the record's path, so a changed inode
    // means that the first rename is done and the second is being held. A written exit file also
    // ends the wait, so a run that finished early is noticed without waiting for the deadline.
    const auto recordSwapped = [&] {
        struct stat now {};
        return (::stat(record.c_str(), &now) == 0 && now.st_ino != old.st_ino) ||
               !ReadFile(firstExit).empty();
    };
    ASSERT_TRUE(WaitFor(recordSwapped));
    // Still empty means the first run has not ended: it is held with the new record in place and
    // the old sheet still there.
    ASSERT_EQ(ReadFile(firstExit), "") << ReadFile(firstErrors);

    const std::string secondErrors = logs.File("second.err");
    Background second("exec sh -c " + Quote(sheet + " 2>" + Quote(secondErrors)));
    // Ended() is in the condition so that a second run which fails or does not wait stops the
    // polling at once; the checks on its status and message below then tell what happened.
    ASSERT_TRUE(WaitFor([&] {
        return second.Ended() || ReadFile(secondErrors).find("waiting") != std::string::npos;
    }));
    // Ends the tracer and with it the delay. The run it was tracing carries on with its second
    // rename, so success is expected of it although its tracer was killed.
    first.Kill();
    // Waiting on first would tell nothing more, as that was strace and is already reaped; the end
    // of the run shows only in the file its shell writes.
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(firstExit).empty(); }));
    EXPECT_EQ(ReadFile(firstExit), "0\n") << ReadFile(firstErrors);
    EXPECT_EQ(ReadFile(firstErrors), "");
    EXPECT_EQ(second.Wait(), 0) << ReadFile(secondErrors);
    // CheckOneLine answers with an empty string when the text is as expected, and otherwise with
    // something to print. The one message allowed is the notice of waiting.
    EXPECT_EQ(testsupport::CheckOneLine(ReadFile(secondErrors),
                                        "quorell-cli: waiting for another program writing '" + pdf +
                                            "' and '" + record + "'..."),
              "");

    // Every label opens to the password the record holds for it.
    const std::vector<std::string> rows = Lines(ReadFile(record));
    // The header and two devices. Both runs have ended by now, so the record and the sheet are in
    // their final state.
    ASSERT_EQ(rows.size(), 3u) << ReadFile(record);
    const SheetLayout layout =
        SheetLayout::Make(SheetLayout::PaperNamed("a4").Value(), 38.1).Value();
    const char* const keys[] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i + 1]);
        const std::string envelope = ReadLabel(pdf, layout, i, logs);
        ASSERT_FALSE(envelope.empty());
        // The password is the last field, and --no-punctuation keeps commas out of it, so
        // everything after the last comma is the password.
        EXPECT_EQ(cryptotest::WitnessDecrypt(envelope, Cert(std::string(keys[i]) + ".key")),
                  std::optional<std::string>(rows[i + 1].substr(rows[i + 1].rfind(',') + 1)));
    }
    // Nothing either run left beside them.
    std::set<std::string> names;
    // Reads the directory itself, which also yields names starting with a dot; a plain ls would
    // leave those out.
    for (const auto& entry : boost::filesystem::directory_iterator(dir.Path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"certs", "devices.csv", "record.csv", "sheet.pdf"}));
}

struct SheetError {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* label;
    std::string manifest;
    mode_t mode;
    std::string args;
    // In the table 2 goes with an option whose value is not acceptable in itself, followed by the
    // line pointing to --help; 1 goes with a refusal over the manifest, the devices or what the
    // options add up to.
    int exitCode;
    std::string output;  // all of standard error; MAN is the manifest's path
};

// Inherits Cert(), Manifest() and the making of the devices, and adds the table's row as the
// parameter.
class CliSheetErrors : public CliSheet, public ::testing::WithParamInterface<SheetError> {};

TEST_P(CliSheetErrors, OneLineEachAndNoFileBehind) {
    const SheetError& c = GetParam();
    const TempDir dir;
    const std::string manifest = Manifest(dir, c.manifest, c.mode);
    // Every row asks for a record as well as a sheet, so the listing at the end can show that a
    // refusal leaves neither.
    const CommandResult r = Sheet(c.args + " --record " + Quote(dir.File("record.csv")) + " " +
                                  Quote(manifest) + " -o " + Quote(dir.File("sheet.pdf")));
    EXPECT_EQ(r.exitCode, c.exitCode);
    std::string expected = c.output;
    // Some messages name the manifest twice, once in the command they suggest, so the search
    // repeats until no MAN is left.
    for (std::size_t at; (at = expected.find("MAN")) != std::string::npos;) {
        expected.replace(at, 3, manifest);
    }
    if (expected.find("SEALED") != std::string::npos) {
        // As large as the same password sealed by itself for the same device.
        const std::string password = c.manifest.substr(c.manifest.rfind(',') + 1);
        // Runs the tool's seal command with the password on standard input and the envelope on
        // standard output, and takes the length of what comes out.
        const std::size_t sealed = testsupport::Run(std::string(QUORELL_CLI) + " seal --cert " +
                                                        Quote(Cert("a.pem")) + " -o -",
                                                    password)
                                       .out.size();
        // Guards the expected text: a seal that failed or wrote little would otherwise put a
        // meaningless number in it. The 2700 characters and the 256 bytes of a key encrypted with
        // RSA-2048 already make 2956, more than the 2953 bytes the largest QR code holds.
        ASSERT_GT(sealed, 2700u);
        expected.replace(expected.find("SEALED"), 6, std::to_string(sealed));
    }
    // Messages name a certificate by the path through the manifest's folder, link included, and
    // not by where the link leads.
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
                   "name,certificate\nok,certs/a.pem\nlobby-k1,certs/k1.pem\nlobby-noski,certs/"
                   "noski.pem\nlobby-gone,certs/gone.pem\nlobby-key,certs/a.key\n",
                   0600, "", 1,
                   "quorell-cli: device 'lobby-k1' (line 3): certificate 'DIR/certs/k1.pem': This "
                   "certificate's key is EC on secp256k1; the device certificate must have an "
                   "RSA key or an elliptic-curve key on P-256, P-384 or P-521.\n"
                   "quorell-cli: device 'lobby-noski' (line 4): certificate "
                   "'DIR/certs/noski.pem': This certificate has no subject key identifier.\n"
                   "quorell-cli: device 'lobby-gone' (line 5): cannot read certificate "
                   "'DIR/certs/gone.pem': cannot be read: No such file or directory\n"
                   "quorell-cli: device 'lobby-key' (line 6): cannot read certificate "
                   "'DIR/certs/a.key': this is a private key, not a certificate: choose the "
                   "device's certificate, never its key\n"},
        SheetError{"bad_line", "name,certificate\nok,certs/a.pem\nbroken\n", 0600, "", 1,
                   "quorell-cli: manifest 'MAN': line 3: expected 2 fields, found 1\n"},
        SheetError{"passwords_readable_by_others",
                   "name,certificate,password\nok,certs/a.pem,hunter2\n", 0640, "", 1,
                   "quorell-cli: 'MAN' holds passwords but others may read or change it (mode "
                   "0640); run: chmod go-rwx 'MAN'\n"},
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
                   "excluded\n"},
        SheetError{"only_formula_characters_left", "name,certificate\nok,certs/a.pem\n", 0600,
                   "--no-lowercase --no-uppercase --no-digits --exclude " +
                       Quote("!#$%^&*()`~_[{]}\\|;:'\",<.>/?"),
                   1,
                   "quorell-cli: generated passwords cannot avoid starting with = + - or @, which "
                   "spreadsheets take for a formula: allow more characters\n"},
        SheetError{"passwords_writable_by_others",
                   "name,certificate,password\nok,certs/a.pem,hunter2\n", 0620, "", 1,
                   "quorell-cli: 'MAN' holds passwords but others may read or change it (mode "
                   "0620); run: chmod go-rwx 'MAN'\n"},
        // Without its header the first line is a device, password and all.
        SheetError{"headerless_never_echoes_a_password", "ok,certs/a.pem,hunter2\n", 0600, "", 1,
                   "quorell-cli: manifest 'MAN': line 1: column 1 is not name, certificate or "
                   "password; the header is name,certificate and optionally password\n"},
        SheetError{"names_the_font_cannot_draw",
                   "name,certificate\nשלום,certs/a.pem\nlobby 😀,certs/a.pem\nok,certs/a.pem\n",
                   0600, "", 1,
                   "quorell-cli: device 'שלום' (line 2): the caption font cannot draw ש ל ו ם "
                   "of the name; use --allow-unreadable-captions to print it so\n"
                   "quorell-cli: device 'lobby 😀' (line 3): the caption font cannot draw 😀 of "
                   "the name; use --allow-unreadable-captions to print it so\n"},
        // 37 characters of Inconsolata's half an em shrink 9.1 pt to 5.8 pt on 1.5 in.
        SheetError{"name_too_small_to_read",
                   "name,certificate\n" + std::string(37, 'x') + ",certs/a.pem\n", 0600, "", 1,
                   "quorell-cli: device '" + std::string(37, 'x') +
                       "' (line 2): the name would print at 5.8 pt, too small to read; shorten "
                       "it, use a larger --size, or --allow-unreadable-captions\n"},
        SheetError{"control_characters_shown_escaped",
                   "name,certificate\n\"a\x1b]0;title\x07\",certs/gone.pem\n", 0600, "", 1,
                   "quorell-cli: device 'a\\x1b]0;title\\x07' (line 2): cannot read certificate "
                   "'DIR/certs/gone.pem': cannot be read: No such file or directory\n"},
        SheetError{"min_module_beyond_any_paper", "name,certificate\nok,certs/a.pem\n", 0600,
                   "--min-module 3e7", 2,
                   "quorell-cli sheet: --min-module: '3e7' is more than 1000 mm\n"
                   "Try 'quorell-cli sheet --help'.\n"},
        SheetError{"size_keeps_its_unit", "name,certificate\nok,certs/a.pem\n", 0600,
                   "--size 1e308mm", 2,
                   "quorell-cli sheet: --size: '1e308mm' is more than 1000 mm\n"
                   "Try 'quorell-cli sheet --help'.\n"},
        SheetError{"modules_that_no_paper_holds", "name,certificate\nok,certs/a.pem\n", 0600,
                   "--min-module 1in --paper a4", 1,
                   "quorell-cli: label 'ok': modules would be 0.44 mm; modules of 25.40 mm would "
                   "need a label larger than a4 paper\n"},
        SheetError{"empty_paper", "name,certificate\nok,certs/a.pem\n", 0600, "--paper=", 2,
                   "quorell-cli sheet: --paper needs a name: a4 or letter\n"
                   "Try 'quorell-cli sheet --help'.\n"}),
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
    // Captures the two numbers of the refusal: the module size at 20 mm and the suggested label
    // size in whole millimetres.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(refused.out, m,
                                 std::regex("quorell-cli: label 'lobby-3': modules would be "
                                            "(0\\.[0-9]{2}) mm; use --size ([0-9]+)mm or more\n")))
        << refused.out;
    const int suggested = std::stoi(m[2]);
    // 20 mm over the symbol and its quiet zone, as many modules as 0.3 mm
    // needs at the suggested size.
    const double modulesAcross = 20 / std::stod(m[1]);
    // If the message said 0.25 mm, the label would be 20 / 0.25 = 80 modules across, and 80 x 0.3
    // = 24 mm would do. One millimetre of slack is allowed because the printed module size is
    // rounded to two decimals.
    EXPECT_NEAR(suggested, std::ceil(modulesAcross * 0.3), 1) << refused.out;
    // access gives 0 only for a file that exists, so the refused run must not have written the
    // sheet.
    EXPECT_FALSE(::access(pdf.c_str(), F_OK) == 0);

    EXPECT_EQ(run(std::to_string(suggested - 1) + "mm").exitCode, 1);
    EXPECT_EQ(run(std::to_string(suggested) + "mm").exitCode, 0);
    // The size that has just been accepted fails again when larger modules are demanded, so the
    // limit follows --min-module.
    EXPECT_EQ(Sheet("--size " + std::to_string(suggested) + "mm --min-module 0.5 " +
                    Quote(manifest) + " -o " + Quote(pdf))
                  .exitCode,
              1);
}

// A manifest as a spreadsheet saves it: a byte-order mark, CRLF, blanks
// around fields. Blank passwords are generated; those and the names stay
// text when the record is opened in a spreadsheet, and read back exactly.
TEST_F(CliSheet, ASpreadsheetsManifestGivesARecordSpreadsheetsKeepAsText) {
    const TempDir dir;
    // Three ways for a password to be blank: a space, a tab, and spaces inside quotes. The second
    // row also has blanks around its name and certificate, and both must go: the warning below
    // says 'old', and the file is found.
    const std::string manifest = Manifest(dir,
                                          "\xEF\xBB\xBFname,certificate,password\r\n"
                                          "=HYPERLINK(\"x\"),certs/a.pem, \r\n"
                                          " old , certs/expired.pem ,\t\r\n"
                                          "signer,certs/sign.pem,\"  \"\r\n");
    const std::string pdf = dir.File("sheet.pdf");
    const std::string record = dir.File("record.csv");
    // Of these, all but '!' may start a formula: every password must start with it.
    const CommandResult r =
        Sheet("--length 8 --no-lowercase --no-uppercase --no-digits --exclude " +
              Quote("#$%^&*()`~_[{]}\\|;:'\",<.>/?") + " --record " + Quote(record) + " " +
              Quote(manifest) + " -o " + Quote(pdf));
    // Warnings do not make the run fail: the sheet and the record are still written.
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The window's amber warnings, one line each.
    EXPECT_EQ(r.out,
              "quorell-cli: device 'old' (line 3): Warning: this certificate has expired.\n"
              "quorell-cli: device 'signer' (line 4): Warning: this certificate's key usage does "
              "not allow key encipherment.\n");
    const std::vector<std::string> rows = Lines(ReadFile(record));
    ASSERT_EQ(rows.size(), 4u);
    // The apostrophe in front makes a spreadsheet take the name as text. As the name contains
    // quotes, the CSV field is quoted and each inner quote doubled.
    EXPECT_EQ(rows[1].rfind("\"'=HYPERLINK(\"\"x\"\")\",", 0), 0u) << rows[1];
    const SheetLayout layout =
        SheetLayout::Make(SheetLayout::PaperNamed("a4").Value(), 38.1).Value();
    const char* keys[] = {"a", "expired", "sign"};
    for (int i = 0; i < 3; ++i) {
        // The comma is among the excluded characters, so the last one in the row is the separator
        // before the password.
        const std::string password = rows[i + 1].substr(rows[i + 1].rfind(',') + 1);
        // Five characters are left to draw from: ! = + - and @. The first must be '!', and the
        // other seven of the eight may be any of the five; the '-' stands last in the brackets so
        // that it means itself.
        EXPECT_TRUE(std::regex_match(password, std::regex("![!=+@-]{7}"))) << password;
        const std::string envelope = ReadLabel(pdf, layout, i, dir);
        // The password is compared as the record holds it, so any mark added to it there for the
        // spreadsheet's sake would show up here.
        EXPECT_EQ(cryptotest::WitnessDecrypt(envelope, Cert(std::string(keys[i]) + ".key")),
                  std::optional<std::string>(password))
            << keys[i];
    }
}

// Certificates are found beside the manifest itself, not beside a link to it.
TEST_F(CliSheet, ALinkedManifestFindsItsCertificatesBesideTheRealFile) {
    const TempDir dir;
    const TempDir elsewhere;
    const std::string manifest = Manifest(dir, "name,certificate\nlobby,certs/a.pem\n");
    // The folder of this link has no certs entry, so the run can succeed only if certs/a.pem is
    // looked up from the real manifest's folder.
    const std::string link = elsewhere.File("devices.csv");
    ASSERT_EQ(::symlink(manifest.c_str(), link.c_str()), 0);
    const CommandResult r = Sheet(Quote(link) + " -o " + Quote(elsewhere.File("sheet.pdf")));
    EXPECT_EQ(r.exitCode, 0) << r.out;
}

// At the limit the caption is accepted, and the PDF shows it no smaller;
// one character more is refused, unless the user asks for it.
TEST_F(CliSheet, CaptionsDownToSixPointsAndUnreadableOnesOnRequest) {
    const TempDir dir;
    // The error table has 37 characters at 5.8 pt, a line about 37 x 0.5 x 5.8 = 107 pt wide. Over
    // the same width 35 characters come to about 6.1 pt, just above the limit of 6.
    const std::string name(35, 'x');
    const std::string manifest = Manifest(dir, "name,certificate\n" + name + ",certs/a.pem\n");
    const std::string pdf = dir.File("sheet.pdf");
    const CommandResult r = Sheet(Quote(manifest) + " -o " + Quote(pdf));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // -bbox lists each word with its box in points. The name has no blanks, so it is one word and
    // its box spans the whole caption.
    const std::string boxes = Shell("pdftotext -bbox " + Quote(pdf) + " -").out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        boxes, m,
        std::regex("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>" + name)))
        << boxes;
    // Inconsolata's characters are half an em wide.
    const double points = (std::stod(m[2]) - std::stod(m[1])) / (35 * 0.5);
    // The lower bound is the readable limit. The upper one shows that the name really is close to
    // it, so the test would notice if captions were given more room and no longer reached the
    // limit.
    EXPECT_GE(points, 6.0);
    EXPECT_LT(points, 6.5);

    // A second folder, since Manifest() can make its link only once in each.
    const TempDir other;
    // Both kinds of unreadable caption at once: a name that prints too small, and one whose
    // letters the font does not have.
    const std::string unreadable = Manifest(
        other, "name,certificate\n" + std::string(37, 'x') + ",certs/a.pem\nשלום,certs/b.pem\n");
    EXPECT_EQ(Sheet(Quote(unreadable) + " -o " + Quote(other.File("sheet.pdf"))).exitCode, 1);
    const CommandResult allowed = Sheet("--allow-unreadable-captions " + Quote(unreadable) +
                                        " -o " + Quote(other.File("sheet.pdf")));
    EXPECT_EQ(allowed.exitCode, 0) << allowed.out;
    // With the option neither name is even warned about.
    EXPECT_EQ(allowed.out, "");
}

// The font is looked up beside the tool: copies of it without the font, or
// with a file that is no font, say which.
TEST_F(CliSheet, AMissingOrDamagedFontRefusesTheSheetSayingWhich) {
    // The tool is copied to a folder inside dir, where the test decides what stands beside it; the
    // built tool and its font are left alone.
    const TempDir dir;
    const std::string manifest = Manifest(dir, "name,certificate\nlobby,certs/a.pem\n");
    const std::string tool = dir.File("tool");
    const std::string bin = std::string(QUORELL_CLI);
    const std::string folder = bin.substr(0, bin.rfind('/'));
    // The shared library is copied along with the binary, so that the font is the only thing the
    // copy lacks.
    ASSERT_EQ(Shell("mkdir " + Quote(tool) + " && cp " + Quote(bin) + " " +
                    Quote(folder + "/quorell-cli-extras.so") + " " + Quote(tool))
                  .exitCode,
              0);
    // Runs the copy by its full path instead of through Sheet(), which would start the built tool.
    // All the paths passed to it come from dir.
    const auto run = [&]() {
        return Shell(Quote(tool + "/quorell-cli") + " sheet " + Quote(manifest) + " -o " +
                     Quote(dir.File("sheet.pdf")) + " 2>&1");
    };
    const CommandResult missing = run();
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out,
              "quorell-cli: the caption font inconsolata.otf is missing beside quorell-cli: no "
              "sheet is made without the devices' names\n");
    // Same place and name as the missing font, but with content that cannot be read as one, so the
    // second run must get past the first message and give the other.
    testsupport::WriteFile(tool + "/inconsolata.otf", "not a font at all");
    const CommandResult damaged = run();
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.out, "quorell-cli: cannot use the font '" + tool +
                               "/inconsolata.otf': it is not a font file: no sheet is made "
                               "without the devices' names\n");
    // Checked after both runs, so neither of them may have left a sheet.
    EXPECT_EQ(::access(dir.File("sheet.pdf").c_str(), F_OK), -1);
}

}  // namespace
