/*
 * Builds command lines from argument lists and checks what the accessors return. Unknown options,
 * missing values and switches with a value already fail in the constructor, whereas a bad number
 * is only found when Int() reads it.
 */
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, ParsesValuesSwitchesAndOperands) {
    const CommandLine cl({"--margin", "2", "--dpi=600", "--no-digits", "-o", "-", "file"},
                         {"--margin", "--dpi", "-o"}, {"--no-digits"});
    EXPECT_EQ(cl.Int("--margin", 4, 0, 64), 2);
    EXPECT_EQ(cl.Int("--dpi", 300, 1, 1000), 600);
    // The option was not given, so the fallback of 1 comes back.
    EXPECT_EQ(cl.Int("--count", 1, 1, 9), 1);
    EXPECT_TRUE(cl.Has("--no-digits"));
    EXPECT_EQ(cl.Value("-o"), "-");
    EXPECT_EQ(cl.Operands(), std::vector<std::string>{"file"});
}

TEST(CommandLine, RejectsBadInput) {
    const std::vector<std::vector<std::string>> bad = {
        {"--unknown"},
        {"--margin"},         // value missing
        {"--no-digits=yes"},  // switch given a value
    };
    for (const auto& args : bad) {
        EXPECT_THROW(CommandLine(args, {"--margin"}, {"--no-digits"}), UsageError) << args[0];
    }
    const char* badNumbers[] = {"", "abc", "12x", "65", "-1", "99999999999999999999", "1.5"};
    for (const char* text : badNumbers) {
        // Constructed outside the EXPECT_THROW, because the text is still acceptable at this
        // point.
        const CommandLine cl({"--margin", text}, {"--margin"}, {});
        EXPECT_THROW(cl.Int("--margin", 4, 0, 64), UsageError) << text;
    }
}

}  // namespace
