#include "core/util/Printable.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Shown {
    const char* label;
    std::string text;
    std::string printable;  // Printable(text)
    std::string message;    // PrintableMessage(text)
};

class PrintableText : public ::testing::TestWithParam<Shown> {};

TEST_P(PrintableText, ShowsControlsAndStrayBytesAsEscapes) {
    const Shown& c = GetParam();
    EXPECT_EQ(Printable(c.text), c.printable);
    EXPECT_EQ(PrintableMessage(c.text), c.message);
    // A message made of Printable text is shown as it is.
    EXPECT_EQ(PrintableMessage(c.printable), c.printable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintableText,
    ::testing::Values(
        Shown{"plain", "devices/lobby-3.pem", "devices/lobby-3.pem", "devices/lobby-3.pem"},
        Shown{"empty", "", "", ""},
        Shown{"umlauts_cjk_emoji", "Größe 漢字 😀 €", "Größe 漢字 😀 €", "Größe 漢字 😀 €"},
        Shown{"title_escape", "\x1b]0;PWNED\x07", "\\x1b]0;PWNED\\x07", "\\x1b]0;PWNED\\x07"},
        Shown{"csi_and_del", "a\x1b[2Jb\x7f", "a\\x1b[2Jb\\x7f", "a\\x1b[2Jb\\x7f"},
        Shown{"c0_from_nul_to_us", std::string("\0\x01\t\r\x1f", 5), "\\x00\\x01\\x09\\x0d\\x1f",
              "\\x00\\x01\\x09\\x0d\\x1f"},
        // Only a message keeps its own line breaks; a name's is escaped.
        Shown{"line_break", "a\nb", "a\\x0ab", "a\nb"},
        Shown{"backslash", "C:\\x1b", "C:\\\\x1b", "C:\\x1b"},
        // 8-bit CSI, and the other C1 bytes, alone.
        Shown{"raw_c1",
              "\x9b"
              "31m\x80\x9f",
              "\\x9b31m\\x80\\x9f", "\\x9b31m\\x80\\x9f"},
        Shown{"c1_as_utf8",
              "\xc2\x80\xc2\x9b"
              "31m\xc2\x9f",
              "\\u0080\\u009b31m\\u009f", "\\u0080\\u009b31m\\u009f"},
        // The first characters past the C1 controls, in two and three bytes.
        Shown{"first_printable_past_c1", "\xc2\xa0\xc3\xbf\xe0\xa0\x80",
              "\xc2\xa0\xc3\xbf\xe0\xa0\x80", "\xc2\xa0\xc3\xbf\xe0\xa0\x80"},
        Shown{"last_code_point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        Shown{"stray_lead_and_continuation", "\xff\xfe\xbf", "\\xff\\xfe\\xbf", "\\xff\\xfe\\xbf"},
        // Each byte of a character cut short, the next one kept.
        Shown{"cut_short",
              "\xe2\x82"
              "a\xc3",
              "\\xe2\\x82a\\xc3", "\\xe2\\x82a\\xc3"},
        // Overlong forms could hide a control: "\xc0\x9b" is 0x1B written long.
        Shown{"overlong", "\xc0\x9b\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\x80",
              "\\xc0\\x9b\\xc1\\xbf\\xe0\\x80\\xaf\\xf0\\x80\\x80\\x80",
              "\\xc0\\x9b\\xc1\\xbf\\xe0\\x80\\xaf\\xf0\\x80\\x80\\x80"},
        Shown{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        Shown{"past_u10ffff", "\xf4\x90\x80\x80\xf5\x80", "\\xf4\\x90\\x80\\x80\\xf5\\x80",
              "\\xf4\\x90\\x80\\x80\\xf5\\x80"}),
    [](const ::testing::TestParamInfo<Shown>& info) { return info.param.label; });

}  // namespace
