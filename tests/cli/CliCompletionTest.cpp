// quorell-cli's completions as the shells load them: written by the build
// from the command table, they offer what the parser takes.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cli/CliCommands.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CommandResult;
using testsupport::Quote;
using testsupport::TempDir;

/// What bash's completion of quorell-cli offers for `words`, the last one
/// being completed, in `dir`.
std::string BashCompletes(const TempDir& dir, const std::string& words) {
    // Stands in for an interactive bash by filling COMP_WORDS and COMP_CWORD itself and calling
    // the completion function. The words are pasted in unquoted, so '' becomes an empty last word,
    // as after a typed space. With nothing on offer, printf still runs its format once, which is
    // why such cases expect "\n" and not "". Sorting in the C locale fixes the order: '-' before
    // letters, "-V" before "-h".
    const std::string script = "source " +
                               Quote(std::string(QUORELL_COMPLETIONS_DIR) + "/quorell-cli") +
                               " && COMP_WORDS=(" + words +
                               ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _quorell_cli && "
                               "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort";
    // File names are completed from the current directory, hence the cd: the offers are then just
    // the files that the test put there.
    return testsupport::Run("cd " + Quote(dir.Path().string()) + " && bash -c " + Quote(script))
        .out;
}

TEST(CliCompletion, BashCompletesCommandsOptionsAndFiles) {
    const TempDir dir;
    testsupport::WriteFile(dir.File("device.pem"), "");
    testsupport::WriteFile(dir.File("fleet.csv"), "");
    // Both files are present in every case, so "device.pem" alone for "--cert d" comes from the
    // typed prefix, while the empty operand of thumbprint brings up both.
    const struct {
        const char* words;
        const char* offered;
    } cases[] = {
        {"quorell-cli ''",
         "--help\n--version\n-V\n-h\ngenerate\nhelp\npng\nseal\nsheet\nthumbprint\nverify\n"},
        {"quorell-cli s", "seal\nsheet\n"},
        {"quorell-cli --v", "--version\n"},
        {"quorell-cli help th", "thumbprint\n"},
        {"quorell-cli png --mo", "--module-size\n"},
        {"quorell-cli seal --", "--cert\n--help\n--output\n"},
        {"quorell-cli seal --cert d", "device.pem\n"},
        {"quorell-cli png -o f", "fleet.csv\n"},
        {"quorell-cli sheet --record f", "fleet.csv\n"},
        {"quorell-cli sheet f", "fleet.csv\n"},
        {"quorell-cli thumbprint ''", "device.pem\nfleet.csv\n"},
        {"quorell-cli verify --key d", "device.pem\n"},
        {"quorell-cli verify f", "fleet.csv\n"},
        // A number is no file name; png takes no operand.
        {"quorell-cli png --margin ''", "\n"},
        {"quorell-cli png ''", "\n"},
        {"quorell-cli bogus --", "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BashCompletes(dir, c.words), c.offered) << c.words;
    }
}

TEST(CliCompletion, BashOffersEveryOptionOfTheTable) {
    const TempDir dir;
    for (const CliCommand& command : CliCommands()) {
        // The line break put in front lets the first name be found like the others, as
        // "\n--cert\n". With a break on both sides, a name cannot match inside a longer one.
        const std::string offered = "\n" + BashCompletes(dir, "quorell-cli " + command.name + " -");
        for (const CliOption& option : command.options) {
            for (const std::string& name : {option.name, option.alias}) {
                // An option without a short form has an empty alias, which is not looked up.
                if (!name.empty()) {
                    EXPECT_NE(offered.find("\n" + name + "\n"), std::string::npos)
                        << command.name << " " << name << "\n"
                        << offered;
                }
            }
        }
        // Those and --help, -h: nothing else (the first line is the empty one added).
        std::size_t names = 2;
        // An option adds one name, or two with its alias. For seal, --cert adds 1 and --output
        // with -o adds 2, so 2 + 1 + 2 = 5 names are expected, in 6 lines with the empty one.
        for (const CliOption& option : command.options) {
            names += option.alias.empty() ? 1 : 2;
        }
        // The loop above finds names that the script lacks; this count finds names that it offers
        // beyond the table.
        EXPECT_EQ(testsupport::Lines(offered).size(), 1 + names) << command.name << offered;
    }
}

TEST(CliCompletion, FishCompletesCommandsOptionsAndFiles) {
    if (!testsupport::HaveProgram("fish")) {
        GTEST_SKIP() << "fish is not installed";
    }
    const TempDir dir;
    testsupport::WriteFile(dir.File("device.pem"), "");
    const struct {
        const char* line;
        const char* offered;  // the names, without their descriptions
    } cases[] = {
        {"quorell-cli s", "seal\nsheet\n"},
        {"quorell-cli help th", "thumbprint\n"},
        {"quorell-cli png --mo", "--module-size\n"},
        {"quorell-cli seal -", "--cert\n--help\n--output\n-h\n-o\n"},
        {"quorell-cli seal --cert d", "device.pem\n"},
        {"quorell-cli thumbprint d", "device.pem\n"},
        {"quorell-cli png ", ""},
    };
    for (const auto& c : cases) {
        // "complete -C" has fish print what it would offer for the line, so no terminal is needed.
        // The script is sourced first so that the build's completions are the ones asked.
        const std::string script =
            "source " + Quote(std::string(QUORELL_COMPLETIONS_DIR) + "/quorell-cli.fish") +
            "; complete -C " + Quote(c.line);
        // fish puts a tab and the description after a name; cut keeps the name. No offers give
        // empty output here, unlike the single line break from bash.
        const CommandResult r =
            testsupport::Run("cd " + Quote(dir.Path().string()) + " && fish -c " + Quote(script) +
                             " | cut -f1 | LC_ALL=C sort");
        EXPECT_EQ(r.out, c.offered) << c.line;
    }
}

TEST(CliCompletion, ZshAndFishReadTheirs) {
    const std::string dir = QUORELL_COMPLETIONS_DIR;
    bool any = false;
    // With -n both shells parse the script without running it. The first element spells out the
    // pair type so that the second can be a bare braced list.
    for (const auto& [shell, check] :
         {std::pair<std::string, std::string>{"zsh", "zsh -n " + Quote(dir + "/_quorell-cli")},
          {"fish", "fish -n " + Quote(dir + "/quorell-cli.fish")}}) {
        if (!testsupport::HaveProgram(shell)) {
            // One shell is enough for the test to count; it is reported as skipped only when
            // neither is there.
            continue;
        }
        any = true;
        // Standard error is merged in, so a warning fails the test even if the shell exits with 0.
        const CommandResult r = testsupport::Run(check + " 2>&1");
        EXPECT_EQ(r.exitCode, 0) << shell << ": " << r.out;
        EXPECT_EQ(r.out, "") << shell;
    }
    if (!any) {
        GTEST_SKIP() << "neither zsh nor fish is installed";
    }
}

}  // namespace
