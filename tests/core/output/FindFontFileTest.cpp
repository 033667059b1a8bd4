/*
 * Checks the search for a font file by base name, in a given directory and beside the running
 * executable. Real files in a temporary directory set up each case, and an empty string stands for
 * nothing found.
 */
#include "core/output/FindFontFile.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

TEST(FindFontFile, TakesTheFirstNameInSuffixOrder) {
    const struct {
        // Files are written in the listed order, which must not matter: with .otf written before
        // .ttf the result is still the .ttf.
        std::vector<std::string> files;
        std::string found;  // empty: none
    } cases[] = {
        {{"inconsolata", "inconsolata.ttf", "inconsolata.otf"}, "inconsolata"},
        {{"inconsolata.otf", "inconsolata.ttf"}, "inconsolata.ttf"},
        {{"inconsolata.OTF", "inconsolata.otf"}, "inconsolata.otf"},
        {{"inconsolata.OTF", "inconsolata.TTF"}, "inconsolata.TTF"},
        {{"inconsolata.OTF"}, "inconsolata.OTF"},
        {{"Inconsolata.otf", "inconsolata.woff", "inconsolata.otf.bak"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        // A new directory for each case, so a file left by an earlier one cannot match.
        TempDir dir;
        for (const std::string& file : c.files) {
            testsupport::WriteFile(dir.File(file), "font");
        }
        EXPECT_EQ(FindFontFileIn(dir.Path().string(), "inconsolata"),
                  c.found.empty() ? "" : dir.File(c.found))
            << c.found;
    }
}

TEST(FindFontFile, AnUnusableDirectoryFindsNothing) {
    TempDir dir;
    testsupport::WriteFile(dir.File("inconsolata.otf"), "font");
    EXPECT_EQ(FindFontFileIn(dir.File("missing"), "inconsolata"), "");
    EXPECT_EQ(FindFontFileIn(dir.File("inconsolata.otf"), "inconsolata"), "") << "a file";
    EXPECT_EQ(FindFontFileIn("", "inconsolata"), "");
}

TEST(FindFontFile, FindsTheFontTheBuildPlacedBesideTheExecutable) {
    // Directory and font both come from the build, so this needs the font placed next to the test
    // binary.
    EXPECT_EQ(ExecutableDirectory(), QUORELL_TEST_BINARY_DIR);
    EXPECT_EQ(FindFontFile("inconsolata"),
              std::string(QUORELL_TEST_BINARY_DIR) + "/inconsolata.otf");
    EXPECT_EQ(FindFontFile("no-such-font"), "");
}

}  // namespace
