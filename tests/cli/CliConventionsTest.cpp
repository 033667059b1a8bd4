// quorell-cli as users of other command-line tools expect it: "-" for the
// standard streams, --output, the password asked on the terminal with the
// echo off, and no binary onto a terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BarcodeWitness.h"
#include "support/CryptoWitness.h"
#include "support/TestSupport.h"

namespace {

namespace fs = boost::filesystem;
using cryptotest::Fixture;
using testsupport::CommandResult;
using testsupport::DecodeBarcode;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::TempDir;

// Most command lines below paste this in unquoted, so the path must not hold spaces or characters
// special to the shell.
const std::string kCli = QUORELL_CLI;

/// `command` in bash, in `dir`, its standard error beside its output.
CommandResult Bash(const TempDir& dir, const std::string& command,
                   const std::string& input = std::string()) {
    // The 2>&1 stands outside the quoted command and covers the whole bash. A redirection inside
    // the command still takes precedence, as the 2>/dev/null of the manifest test does.
    return testsupport::Run(
        "cd " + Quote(dir.Path().string()) + " && bash -c " + Quote(command) + " 2>&1", input);
}

/// A device's certificate and a manifest naming it from `dir`.
void MakeDevice(const TempDir& dir) {
    // A failed ASSERT leaves only this function, not the test that called it, and needs the
    // function to return void.
    ASSERT_EQ(testsupport::Run("cp " + Quote(Fixture("rsa-cert.pem")) + " " +
                               Quote(dir.File("device.pem")))
                  .exitCode,
              0);
    // The certificate is named without a directory; manifest, certificate and working directory of
    // Bash() are all in the same place.
    testsupport::WriteFile(dir.File("fleet.csv"), "name,certificate\nlobby-1,device.pem\n");
}

TEST(CliStandardStreams, ThumbprintReadsDashAsStandardInput) {
    const TempDir dir;
    const std::string thumbprint = cryptotest::WitnessThumbprint(Fixture("rsa-cert.pem")) + "\n";
    // The PEM file comes by redirection and the DER one through a pipe, which cannot be rewound.
    // Both encodings must give one thumbprint.
    for (const std::string& line :
         {kCli + " thumbprint - < " + Quote(Fixture("rsa-cert.pem")),
          "cat " + Quote(Fixture("rsa-cert.der")) + " | " + kCli + " thumbprint -"}) {
        const CommandResult r = Bash(dir, line);
        EXPECT_EQ(r.exitCode, 0) << line << "\n" << r.out;
        EXPECT_EQ(r.out, thumbprint) << line;
    }
}

TEST(CliStandardStreams, TheManifestAndTheRecordMayBeTheStandardStreams) {
    const TempDir dir;
    MakeDevice(dir);
    std::string thumbprint = cryptotest::WitnessThumbprint(dir.File("device.pem"));
    // The witness breaks the thumbprint over two lines, but the record keeps it on one, so the
    // break is taken out before comparing.
    thumbprint.erase(thumbprint.find('\n'), 1);
    const std::string recordLine = "lobby-1," + thumbprint + ",";
    const struct {
        const char* line;  // CLI for the tool
        bool recordOnStandardOutput;
    } cases[] = {
        {"CLI sheet - -o sheet.pdf < fleet.csv", false},
        {"cat fleet.csv | CLI sheet - -o sheet.pdf", false},
        {"CLI sheet fleet.csv --record - -o sheet.pdf", true},
        {"cat fleet.csv | CLI sheet --record - - --output sheet.pdf", true},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        line.replace(line.find("CLI"), 3, kCli);
        // Removed before each run, or the sheet of the previous case could pass for this one's.
        fs::remove(dir.File("sheet.pdf"));
        // Messages are dropped here, so that r.out holds standard output alone: the record, or
        // nothing.
        const CommandResult r = Bash(dir, line + " 2>/dev/null");
        EXPECT_EQ(r.exitCode, 0) << line;
        // rfind with position 0 looks at the start only, so this asks whether the file begins with
        // "%PDF-".
        EXPECT_EQ(ReadFile(dir.File("sheet.pdf")).rfind("%PDF-", 0), 0u) << line;
        // Never a file named "-", least of all one holding the passwords.
        EXPECT_FALSE(fs::exists(dir.File("-"))) << line;
        if (c.recordOnStandardOutput) {
            const std::vector<std::string> rows = testsupport::Lines(r.out);
            // The header and one row for the one device. This is an ASSERT because rows[1] is read
            // below.
            ASSERT_EQ(rows.size(), 2u) << line << "\n" << r.out;
            EXPECT_EQ(rows[0], "name,thumbprint,password") << line;
            // The row is compared up to the comma before the password, which the test does not
            // know in advance.
            EXPECT_EQ(rows[1].rfind(recordLine, 0), 0u) << line << "\n" << rows[1];
        } else {
            EXPECT_EQ(r.out, "") << line;
        }
    }
}

TEST(CliStandardStreams, StandardInputAndOutputServeOneUseEach) {
    const TempDir dir;
    MakeDevice(dir);
    // A clash over standard input is a usage error with exit code 2 and a pointer to the help; two
    // outputs in one place give exit code 1. In the last case standard output goes to out.der, so
    // r.out holds just the message.
    const struct {
        std::string line;
        int exitCode;
        std::string message;
    } cases[] = {
        {kCli + " seal --cert - -o out.der < device.pem", 2,
         "quorell-cli seal: --cert - and the password cannot both come from standard input; give "
         "the file by its name\nTry 'quorell-cli seal --help'.\n"},
        {"echo pw | " + kCli + " png --cert - -o out.der", 2,
         "quorell-cli png: --cert - and the password cannot both come from standard input; give "
         "the file by its name\nTry 'quorell-cli png --help'.\n"},
        {kCli + " sheet fleet.csv --record - -o - >out.der", 1,
         "quorell-cli: -o '-' and --record '-' are one file; give each its own\n"},
    };
    for (const auto& c : cases) {
        const CommandResult r = Bash(dir, c.line);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.line;
        EXPECT_EQ(r.out, c.message) << c.line;
        // In the last case the shell creates out.der for its redirection before the tool starts,
        // so an empty file is allowed; content is not.
        EXPECT_TRUE(!fs::exists(dir.File("out.der")) || fs::file_size(dir.File("out.der")) == 0)
            << c.line;
        fs::remove(dir.File("out.der"));
    }
}

TEST(CliStandardStreams, OutputIsTheLongNameOfDashO) {
    const TempDir dir;
    MakeDevice(dir);
    // The value may be the next word or be joined by '='. The first spelling ends in a space to
    // make it a word of its own.
    for (const char* spelling : {"--output ", "--output="}) {
        const std::string s = spelling;
        // echo ends its line with a line break, yet the code must decode to "hunter2" without one:
        // the line end is not part of the password.
        ASSERT_EQ(Bash(dir, "echo hunter2 | " + kCli + " png " + s + "code.png").exitCode, 0) << s;
        EXPECT_EQ(DecodeBarcode(dir.File("code.png")), "hunter2") << s;
        ASSERT_EQ(
            Bash(dir, "echo hunter2 | " + kCli + " seal --cert device.pem " + s + "sealed.der")
                .exitCode,
            0)
            << s;
        EXPECT_EQ(
            cryptotest::WitnessDecrypt(ReadFile(dir.File("sealed.der")), Fixture("rsa-key.pem")),
            "hunter2")
            << s;
        ASSERT_EQ(Bash(dir, kCli + " sheet fleet.csv " + s + "sheet.pdf").exitCode, 0) << s;
        EXPECT_EQ(ReadFile(dir.File("sheet.pdf")).rfind("%PDF-", 0), 0u) << s;
    }
}

TEST(CliPngDepth, OneBitAndWithACaptionEightBitGreyAsTheHelpSays) {
    ASSERT_TRUE(testsupport::HaveProgram("file"));
    const TempDir dir;
    const struct {
        const char* options;
        const char* kind;
    } cases[] = {
        {"", "PNG image data, 232 x 232, 1-bit grayscale"},
        {"--caption 'Office Wi-Fi'", "8-bit grayscale"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(
            Bash(dir, "echo hunter2 | " + kCli + " png " + c.options + " -o code.png").exitCode, 0)
            << c.options;
        const std::string kind = testsupport::Run("file -b " + Quote(dir.File("code.png"))).out;
        // Looks for a part of what "file" prints: the plain code is checked for its size as well,
        // the captioned one for its depth alone.
        EXPECT_NE(kind.find(c.kind), std::string::npos) << c.options << ": " << kind;
        EXPECT_EQ(DecodeBarcode(dir.File("code.png")), "hunter2") << c.options;
    }
    const std::string help = Bash(dir, kCli + " png --help").out;
    EXPECT_NE(help.find("1-bit PNG"), std::string::npos);
    // The line breaks belong to the expected text, so wrapping the help differently fails here
    // too.
    EXPECT_NE(help.find("--caption the text is\nprinted under the code, as the window's export "
                        "does, and the PNG is 8-bit\ngrey"),
              std::string::npos)
        << help;
}

/// `line` run by `script` on a terminal of its own, as typed at a shell:
/// what the terminal showed, then "exit N".
std::string OnATerminal(const TempDir& dir, const std::string& line) {
    // script gives the line a terminal and, with -e, passes on its exit code; timeout ends a run
    // that waits for an answer. The line goes through a shell inside that terminal, so its own
    // pipes and redirections work there. "exit N" is echoed outside it and ends in a plain "\n",
    // whereas the terminal turns line ends into "\r\n".
    return testsupport::Run("cd " + Quote(dir.Path().string()) + " && timeout 60 script -qec " +
                            Quote(line) + " /dev/null </dev/null; echo \"exit $?\"")
        .out;
}

TEST(CliTerminal, BinaryOutputIsRefusedOnATerminalAndTextIsNot) {
    ASSERT_TRUE(testsupport::HaveProgram("script"));
    const TempDir dir;
    MakeDevice(dir);
    testsupport::WriteFile(dir.File("password"), "hunter2\n");
    const std::string hint =
        " to the terminal; give -o FILE or redirect standard output\r\nexit 1\n";
    // The password comes from a file, so no prompt mixes in and standard output is what the
    // refusal is about. The whole screen is compared, so a single byte of the binary shown before
    // the message would fail.
    const struct {
        std::string line;
        std::string shown;
    } cases[] = {
        {kCli + " png -o - <password", "quorell-cli: refusing to write a PNG image" + hint},
        {kCli + " png --cert device.pem --output - <password",
         "quorell-cli: refusing to write a PNG image" + hint},
        {kCli + " seal --cert device.pem -o - <password",
         "quorell-cli: refusing to write a DER envelope" + hint},
        {kCli + " sheet fleet.csv -o -", "quorell-cli: refusing to write a PDF" + hint},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OnATerminal(dir, c.line), c.shown) << c.line;
    }
    // Text is for the terminal.
    std::string thumbprint = cryptotest::WitnessThumbprint(dir.File("device.pem"));
    // The break inside the thumbprint passes through the terminal as well and becomes "\r\n", like
    // the one at its end.
    thumbprint.replace(thumbprint.find('\n'), 1, "\r\n");
    EXPECT_EQ(OnATerminal(dir, kCli + " thumbprint device.pem"), thumbprint + "\r\nexit 0\n");
}

// The output of one run, cut in two at "transcript=".
struct Typed {
    std::string report;  // what terminal-password.py prints
    std::string transcript;
};

/// `args` of quorell-cli on a terminal of its own, as `mode` of
/// terminal-password.py has the user answer its prompt.
Typed AtThePrompt(const std::string& mode, const std::string& args) {
    const CommandResult r =
        testsupport::Run("timeout 120 python3 " + Quote(QUORELL_TERMINAL_SCRIPT) + " " + mode +
                         " " + Quote(kCli) + " " + args + " 2>&1");
    Typed typed;
    typed.report = r.out;
    // Without a transcript, "at" is npos and substr(0, npos) keeps the whole output as the report.
    // An error from Python then shows up in the failed comparison instead of getting lost.
    const std::size_t at = r.out.find("transcript=");
    typed.transcript = at == std::string::npos ? "" : r.out.substr(at);
    typed.report = r.out.substr(0, at);
    return typed;
}

TEST(CliTerminal, ThePasswordIsAskedOnTheTerminalWithTheEchoOff) {
    if (!testsupport::HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is needed to type on a terminal";
    }
    const TempDir dir;
    const std::string out = dir.File("out");
    const std::string cert = Quote(Fixture("rsa-cert.pem"));
    for (const std::string& args :
         {"png -o " + Quote(out), "png --cert " + cert + " -o " + Quote(out),
          "seal --cert " + cert + " -o " + Quote(out)}) {
        // Without this, the file from the previous arguments could pass for the output of a run
        // that wrote none.
        fs::remove(out);
        const Typed typed = AtThePrompt("type", args);
        EXPECT_EQ(typed.report, "echo=True\nexit=0\n") << args;
        // The prompt, and the line end the typed one did not echo: no password.
        EXPECT_EQ(typed.transcript, "transcript=b'Password: \\r\\n'\n") << args;
        const std::string written = ReadFile(out);
        // seal writes the envelope itself, while png writes an image whose code must be read
        // first. With --cert that content is still encrypted and goes through WitnessDecrypt:
        // plain png is decoded, png --cert decoded and decrypted, seal just decrypted.
        const std::string decoded = args.rfind("seal", 0) == 0 ? written : DecodeBarcode(out);
        EXPECT_EQ(args.find("--cert") == std::string::npos
                      ? std::optional<std::string>(decoded)
                      : cryptotest::WitnessDecrypt(decoded, Fixture("rsa-key.pem")),
                  "hunter2")
            << args;
    }
}

TEST(CliTerminal, TheEchoComesBackWhenTheAnswerIsCutShort) {
    if (!testsupport::HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is needed to type on a terminal";
    }
    const TempDir dir;
    const std::string out = dir.File("out.png");
    // 2 and 15 are the numbers of SIGINT and SIGTERM: the tool is expected to end by the signal
    // itself and not with an exit code of its own.
    const struct {
        const char* mode;
        const char* report;
    } cases[] = {
        {"SIGINT", "echo=True\nsignal=2\n"},
        {"SIGTERM", "echo=True\nsignal=15\n"},
        // Stopped with the echo on, asking with it off again once continued.
        {"SIGTSTP", "stopped=True echo-while-stopped=True\necho=True\nexit=0\n"},
    };
    for (const auto& c : cases) {
        fs::remove(out);
        const Typed typed = AtThePrompt(c.mode, "png -o " + Quote(out));
        EXPECT_EQ(typed.report, c.report) << c.mode;
        EXPECT_EQ(typed.transcript.find("hunter2"), std::string::npos) << c.mode;
        // An interrupted prompt leaves no output file; the stopped one goes on to finish its work.
        EXPECT_EQ(fs::exists(out), std::string(c.mode) == "SIGTSTP") << c.mode;
    }
    // Relies on SIGTSTP being the last case: the loop removes the file at the start of each round,
    // so what is left is the image of the continued run.
    EXPECT_EQ(DecodeBarcode(out), "hunter2");
}

TEST(CliTerminal, APipeOrAFileOnStandardInputIsReadWithoutAPrompt) {
    ASSERT_TRUE(testsupport::HaveProgram("script"));
    const TempDir dir;
    testsupport::WriteFile(dir.File("password"), "hunter2\n");
    // Only standard input is redirected here; standard output and error stay on the terminal,
    // where a prompt would be seen.
    for (const std::string& line :
         {kCli + " png -o code.png <password", "cat password | " + kCli + " png -o code.png"}) {
        fs::remove(dir.File("code.png"));
        // Nothing but the echoed exit code may appear, so a prompt or a message would fail the
        // comparison.
        EXPECT_EQ(OnATerminal(dir, line), "exit 0\n") << line;
        EXPECT_EQ(DecodeBarcode(dir.File("code.png")), "hunter2") << line;
    }
}

}  // namespace
