// quorell-cli's help and usage texts, compared byte for byte with the
// transcripts users and their scripts have read.

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

using testsupport::CommandResult;
using testsupport::Quote;

// Runs quorell-cli through a shell and compares its exit code, standard output and standard error
// with whole expected texts. RunCli keeps the two streams apart, and Transcript reads the expected
// help from the fixtures. One test covers the ways to ask for a command's help, the other the
// general usage, the version and refused command lines.
std::string Transcript(const std::string& name) {
    return testsupport::ReadFile(std::string(QUORELL_FIXTURES_DIR) + "/cli/help/" + name + ".txt");
}

struct Printed {
    std::string out;
    std::string err;
    int exitCode;
};

/// Standard output and standard error of one run, each whole.
Printed RunCli(const std::string& args) {
    const testsupport::TempDir dir;
    const std::string err = dir.File("err");
    // args stays unquoted so that the shell splits it into words. Standard error goes to a file,
    // which leaves standard output alone in r.out, and /dev/null gives a command that reads its
    // input an immediate end.
    const CommandResult r = testsupport::Run(std::string(QUORELL_CLI) + " " + args + " 2>" +
                                             Quote(err) + " </dev/null");
    return {r.out, testsupport::ReadFile(err), r.exitCode};
}

TEST(CliHelp, EachCommandsHelpIsItsTranscript) {
    for (const std::string command : {"png", "seal", "thumbprint", "generate", "sheet", "verify"}) {
        // The last form has --help follow another option: "png -o x --help" must still print the
        // help and exit with 0.
        for (const std::string& args :
             {command + " --help", command + " -h", "help " + command, command + " -o x --help"}) {
            const Printed p = RunCli(args);
            EXPECT_EQ(p.exitCode, 0) << args;
            EXPECT_EQ(p.out, Transcript(command)) << args;
            EXPECT_EQ(p.err, "") << args;
        }
    }
}

TEST(CliHelp, TheUsageIsItsTranscriptWhereverItIsPrinted) {
    const std::string usage = Transcript("usage");
    // Usage that was asked for goes to standard output with 0; after an unknown or absent command
    // the same text goes to standard error with 2, below the message if there is one.
    const struct {
        const char* args;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {"--help", 0, usage, ""},
        {"-h", 0, usage, ""},
        {"help", 0, usage, ""},
        {"", 2, "", usage},
        {"bogus", 2, "", "quorell-cli: unknown command 'bogus'\n" + usage},
        {"help bogus", 2, "", "quorell-cli: unknown command 'bogus'\n" + usage},
        {"help png seal", 2, "", "quorell-cli: help takes one command, not 'seal'\n"},
        {"--version", 0, "quorell-cli " QUORELL_PROJECT_VERSION "\n", ""},
        {"-V", 0, "quorell-cli " QUORELL_PROJECT_VERSION "\n", ""},
        {"png --bogus", 2, "",
         "quorell-cli png: unknown option '--bogus'\nTry 'quorell-cli png --help'.\n"},
        {"generate --length", 2, "",
         "quorell-cli generate: option --length needs a value\n"
         "Try 'quorell-cli generate --help'.\n"},
        {"sheet --check-pdf=yes", 2, "",
         "quorell-cli sheet: unknown option '--check-pdf=yes'\n"
         "Try 'quorell-cli sheet --help'.\n"},
    };
    for (const auto& c : cases) {
        const Printed p = RunCli(c.args);
        EXPECT_EQ(p.exitCode, c.exitCode) << c.args;
        EXPECT_EQ(p.out, c.out) << c.args;
        EXPECT_EQ(p.err, c.err) << c.args;
    }
}

}  // namespace
