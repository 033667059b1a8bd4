// What quorell-cli's messages show of the text they quote: a file name, an
// option's value, a manifest's name reaches the terminal with its control
// characters and stray bytes as \xNN, never as codes the terminal obeys.

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

using testsupport::CommandResult;
using testsupport::Quote;
using testsupport::TempDir;

// Feeds quorell-cli control characters and stray bytes in arguments, file names and a manifest,
// and checks how its error messages show them. Each case's placeholders are filled in with a fresh
// folder, the command runs in a shell, and its standard error is captured. That text must hold the
// expected escaped form, and ControlsIn then searches all of it, so a raw byte outside the
// expected part fails the case too.
struct ShownCase {
    // Also the test's name in gtest, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* label;
    std::string args;      // DIR/ is a fresh folder holding MAN, the manifest
    std::string manifest;  // written to MAN
    std::string shown;     // part of standard error, DIR/ replaced
};

// The test never creates gone.pem, so a sheet run that gets as far as this certificate still ends
// in an error.
const std::string kManifest = "name,certificate\nok,gone.pem\n";

// The search goes on behind each replacement, so a `with` that contains `what` is not replaced
// again. `what` must not be empty: it would be found at every position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) {
        text.replace(at, what.size(), with);
    }
}

/// What in `text` a terminal would take for a control: standard error must
/// be UTF-8 (iconv is the witness) without C0 controls other than the line
/// break, DEL, or C1 controls (U+0080 to U+009F, C2 80 to C2 9F in UTF-8).
std::string ControlsIn(const std::string& text) {
    const TempDir dir;
    testsupport::WriteFile(dir.File("err"), text);
    // This check comes first because the loop below relies on valid UTF-8: a lone 0x9B is refused
    // here, not there.
    if (testsupport::Run("iconv -f UTF-8 -t UTF-8 " + Quote(dir.File("err")) + " >/dev/null 2>&1")
            .exitCode != 0) {
        return "not UTF-8";
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, the bytes of "ö" (C3 B6) would be negative and pass for controls
        // below 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        // In valid UTF-8 the byte after C2 is at least 0x80, so the upper bound is enough: C2 9B
        // is a C1 control, C2 A0 (a no-break space) is not.
        const bool c1 =
            c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((c < 0x20 && c != '\n') || c == 0x7F || c1) {
            return "a control at byte " + std::to_string(i);
        }
    }
    return std::string();
}

class CliOutsideText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(CliOutsideText, ShowsControlsAndStrayBytesEscaped) {
    const ShownCase& c = GetParam();
    const TempDir dir;
    const std::string folder = dir.Path().string() + "/";
    testsupport::WriteFile(dir.File("devices.csv"), c.manifest);
    ASSERT_EQ(::chmod(dir.File("devices.csv").c_str(), 0600), 0);
    // A real certificate under a name with an escape sequence: the run can read it and gets as far
    // as the message that it cannot be a recipient.
    ASSERT_EQ(::symlink(QUORELL_FIXTURES_DIR "/crypto/ec-k1-cert.pem",
                        dir.File("ec\x1b]2;x\x07.pem").c_str()),
              0);
    std::string args = c.args;
    // MAN stands bare in the arguments, so its path is quoted here. DIR/ may stand inside a word
    // the table has already quoted, so the folder goes in as it is; quotes of its own would end
    // that word early.
    ReplaceAll(args, "MAN", Quote(dir.File("devices.csv")));
    ReplaceAll(args, "DIR/", folder);
    std::string shown = c.shown;
    ReplaceAll(shown, "DIR/", folder);

    // The order of the redirections matters: standard error first takes over the captured output,
    // then standard output is dropped. The other way round both would be lost. The password line
    // serves the commands that read one.
    const CommandResult r = testsupport::Run(
        "cd / && " + std::string(QUORELL_CLI) + " " + args + " 2>&1 >/dev/null", "pw\n");
    EXPECT_NE(r.exitCode, 0);
    // Only a part is looked for, since some messages go on with text the table leaves out, such as
    // the reason a certificate cannot be read.
    EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
    EXPECT_EQ(ControlsIn(r.out), "") << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliOutsideText,
    ::testing::Values(
        ShownCase{"unknown_command", Quote("\x1b]0;PWNED\x07"), kManifest,
                  "quorell-cli: unknown command '\\x1b]0;PWNED\\x07'\n"},
        ShownCase{"unknown_option", "png " + Quote("--\x1b[2J") + " -o -", kManifest,
                  "quorell-cli png: unknown option '--\\x1b[2J'\n"},
        ShownCase{"unknown_option_with_value",
                  "png " +
                      Quote("--bogus=\x9b"
                            "31m") +
                      " -o -",
                  kManifest, "unknown option '--bogus=\\x9b31m'\n"},
        ShownCase{"bad_value", "png --dpi " + Quote("7\x1b[31m") + " -o -", kManifest,
                  "option --dpi takes a whole number from 1 to 1000000, not '7\\x1b[31m'\n"},
        // C1 as UTF-8 writes it, and the backslash that would make \x1b look escaped.
        ShownCase{"unexpected_argument",
                  "png -o - " + Quote("\xc2\x9b"
                                      "31m\\x1b"),
                  kManifest, "unexpected argument '\\u009b31m\\\\x1b'\n"},
        ShownCase{"unreadable_certificate",
                  "seal --cert " + Quote("DIR/\x1b]0;x\x07.pem") + " -o -", kManifest,
                  "cannot read certificate 'DIR/\\x1b]0;x\\x07.pem': "},
        ShownCase{"unusable_certificate",
                  "png --cert " + Quote("DIR/ec\x1b]2;x\x07.pem") + " -o " + Quote("DIR/out.png"),
                  kManifest, "certificate 'DIR/ec\\x1b]2;x\\x07.pem' cannot be a recipient"},
        ShownCase{"line_break_in_a_name", "thumbprint " + Quote("DIR/a\nb.pem"), kManifest,
                  "cannot read certificate 'DIR/a\\x0ab.pem': "},
        ShownCase{"unwritable_output", "png -o " + Quote("DIR/missing/\x1b[2J.png"), kManifest,
                  "cannot write 'DIR/missing/\\x1b[2J.png': No such file or directory\n"},
        ShownCase{"printable_utf8_stays", "png -o " + Quote("DIR/missing/Größe 漢字.png"),
                  kManifest, "cannot write 'DIR/missing/Größe 漢字.png': "},
        ShownCase{"bytes_not_utf8", "png -o " + Quote("DIR/missing/\xff\xc3(\xe2\x82.png"),
                  kManifest, "cannot write 'DIR/missing/\\xff\\xc3(\\xe2\\x82.png': "},
        ShownCase{"sheet_paper", "sheet --paper " + Quote("\x1b[2J") + " MAN -o -", kManifest,
                  "--paper: unknown paper '\\x1b[2J'; use a4 or letter\n"},
        ShownCase{"sheet_size", "sheet --size " + Quote("1\x1b[2J") + " MAN -o -", kManifest,
                  "--size: '1\\x1b[2J' is not a length such as 40mm or 1.5in\n"},
        ShownCase{"sheet_template", "sheet --template " + Quote("Avery\x1b]0;x\x07") + " MAN -o -",
                  kManifest, "no label template 'Avery\\x1b]0;x\\x07' in "},
        ShownCase{"sheet_offset", "sheet --offset " + Quote("1\x1b[2J,0") + " MAN -o -", kManifest,
                  "--offset '1\\x1b[2J,0': '1\\x1b[2J' is not a length such as 40mm or 1.5in\n"},
        ShownCase{"sheet_unreadable_manifest", "sheet " + Quote("DIR/\x1b]0;m\x07.csv") + " -o -",
                  kManifest, "cannot read 'DIR/\\x1b]0;m\\x07.csv': No such file or directory\n"},
        // 0x9B alone is CSI on a terminal of 8-bit controls.
        ShownCase{"sheet_raw_csi_in_a_name", "sheet MAN -o -",
                  "name,certificate\nlobby\x9b"
                  "31m,gone.pem\n",
                  "device 'lobby\\x9b31m' (line 2): cannot read certificate 'DIR/gone.pem'"},
        ShownCase{"sheet_unwritable_output",
                  "sheet MAN -o " + Quote("DIR/missing/\\\x9b"
                                          "2J.pdf"),
                  kManifest,
                  "cannot write 'DIR/missing/\\\\\\x9b2J.pdf': No such file or directory"},
        ShownCase{"sheet_unwritable_record",
                  "sheet MAN -o " + Quote("DIR/sheet.pdf") + " --record " +
                      Quote("DIR/missing/\x1b[2J.csv"),
                  kManifest, "cannot write 'DIR/missing/\\x1b[2J.csv': No such file or directory"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return info.param.label; });

}  // namespace
