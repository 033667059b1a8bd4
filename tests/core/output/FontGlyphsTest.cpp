// What the caption font can draw, as FreeType reads the file: the check the
// window, png --caption and the sheet share.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/output/FontGlyphs.h"
#include "support/TestSupport.h"

namespace {

const std::string kFont = QUORELL_TEST_FONT;

// Missing gives each character as a UTF-8 string of its own, in order of first appearance. In the
// repeated case the first and third characters are the same, so three characters give two entries.
TEST(FontGlyphs, MissingNamesEachUndrawableCharacterOnceInOrder) {
    const Result<FontGlyphs> glyphs = FontGlyphs::Open(kFont);
    ASSERT_TRUE(glyphs) << glyphs.Reason();
    // The stray byte's text is split into two literals because a hex escape takes in every hex
    // digit that follows: \xFFb would be read as one escape. In the cut sequence E2 announces
    // three bytes and only 80 follows, so each byte counts as a character of its own.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> missing;
    } cases[] = {
        {"what the font has", "Caf\xC3\xA9 \xC3\x9F 5G", {}},
        {"a dash", "floor \xE2\x80\x94 caf\xC3\xA9", {"\xE2\x80\x94"}},
        {"repeated", "\xE5\x89\x8D\xE9\x97\xA8\xE5\x89\x8D", {"\xE5\x89\x8D", "\xE9\x97\xA8"}},
        {"a control character", "a\x1b[2J", {"\x1b"}},
        {"a stray byte",
         "a\xFF"
         "b",
         {"\xFF"}},
        {"a cut sequence, byte by byte", "a\xE2\x80", {"\xE2", "\x80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glyphs.Value().Missing(c.text), c.missing);
    }
}

TEST(FontGlyphs, UndrawableCharactersAreListedAsMessagesShowOutsideText) {
    EXPECT_EQ(UndrawableCharacters(kFont, "Wi-Fi"), "");
    // The drawable letter and space are left out; the escape and the stray byte appear as hex, the
    // dash as itself, with one space between entries.
    EXPECT_EQ(UndrawableCharacters(kFont, "a\x1b \xE2\x80\x94\xFF"), "\\x1b \xE2\x80\x94 \\xff");
    // A file that is no font is CheckFontFile's to report.
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("garbage.otf"), "not a font");
    // An empty result therefore does not prove that the font can be used.
    EXPECT_EQ(UndrawableCharacters(dir.File("garbage.otf"), "\xE2\x80\x94"), "");
}

TEST(FontGlyphs, OpenSaysWhyItCannot) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("garbage.otf"), "not a font");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.File("none.otf"), "it is missing"},
        {dir.File("garbage.otf"), "it is not a font file"},
        {dir.Path().string(), "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<FontGlyphs> glyphs = FontGlyphs::Open(c.path);
        ASSERT_FALSE(glyphs);
        EXPECT_EQ(glyphs.Reason(), "cannot use the font '" + c.path + "': " + c.reason);
    }
}

}  // namespace
