/*
 * Checks printed label sheets from the outside: labels are encoded as QR codes, laid out on paper,
 * drawn to PDF or to pixels, and then read back. Whole sheets go through external programs
 * (pdfinfo, pdftoppm, zbarimg, pdftotext, pdffonts) or the page reader, while single labels are
 * rendered to an image and sampled or decoded directly. The streaming tests drive a sheet by hand,
 * in the order open, begin, add, finish, and watch what reaches the sink after each step. Labels
 * share one fixed thumbprint text, so only payload and caption tell them apart.
 */
#include "core/sheet/SheetPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "core/sheet/SheetPdfReader.h"
#include "core/sheet/SheetReadBack.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Quote;

using testsupport::TempDir;

// The payload goes in as raw bytes with an explicit length, so zero bytes survive. A refused
// payload is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value.
SheetLabel LabelFor(const std::string& payload, const std::string& caption) {
    QRCodeEncoder encoder;
    const Status set = encoder.SetBinaryData(reinterpret_cast<const unsigned char*>(payload.data()),
                                             static_cast<std::uint32_t>(payload.size()));
    EXPECT_TRUE(set) << set.Reason();
    return SheetLabel{encoder.GetModules(), caption, "0123456789ABCDEF0123\n456789ABCDEF01234567"};
}

// Takes both results without checking them, so callers must pass a known paper name and a label
// size in millimetres that fits it.
SheetLayout Layout(const char* paper, double size) {
    return SheetLayout::Make(SheetLayout::PaperNamed(paper).Value(), size).Value();
}

/// One field of pdfinfo's report, without the padding before it.
std::string InfoField(const std::string& info, const std::string& name) {
    // The newline in front ties the name to the start of a line, so the caller must put one before
    // the report or its first field is not found.
    const std::size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos) {
        return std::string();
    }
    // The 2 covers the newline and the colon. In "\nPages:  2\n" the match is at 0, the search for
    // the value starts at 7, and the padding is skipped from there.
    const std::size_t value = info.find_first_not_of(' ', at + name.size() + 2);
    return info.substr(value, info.find('\n', value) - value);
}

/// Every QR code zbarimg finds on a page image, one text each.
std::multiset<std::string> ReadPage(const std::string& png) {
    // All symbologies are switched off before QR is switched on; the order matters. Raw output is
    // one line a code, so payloads read this way must hold no line break.
    const testsupport::CommandResult r = testsupport::Run(
        "zbarimg --raw -q -Sdisable -Sqrcode.enable " + Quote(png) + " 2>/dev/null");
    // The order in which codes are found does not matter, but a code read twice or missed does,
    // which a plain set would hide for duplicates.
    std::multiset<std::string> codes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        codes.insert(line);
    }
    return codes;
}

TEST(SheetPdf, PagesHoldEveryLabelReadableWithItsText) {
    // 4 x 5 labels of 1.5 in on A4: 23 labels take two pages.
    const SheetLayout layout = Layout("a4", 38.1);
    std::vector<SheetLabel> labels;
    std::multiset<std::string> first;
    std::multiset<std::string> second;
    for (int i = 0; i < 23; ++i) {
        // Payloads grow by seven bytes a label, from 10 bytes for the first to 165 for the last,
        // so one sheet mixes short and long contents.
        const std::string payload = "payload-" + std::to_string(i) + "-" + std::string(i * 7, 'x');
        labels.push_back(LabelFor(payload, "device-" + std::to_string(i)));
        (i < 20 ? first : second).insert(payload);
    }
    const Result<std::string> pdf = SheetPdf::Write(labels, layout, QUORELL_TEST_FONT);
    ASSERT_TRUE(pdf) << pdf.Reason();
    const TempDir dir;
    const std::string path = dir.File("sheet.pdf");
    testsupport::WriteFile(path, pdf.Value());

    const std::string info = "\n" + testsupport::Run("pdfinfo " + Quote(path)).out;
    EXPECT_EQ(InfoField(info, "Pages"), "2");
    EXPECT_EQ(InfoField(info, "Page size"), "595.276 x 841.89 pts (A4)");
    EXPECT_EQ(InfoField(info, "Creator"), "Quorell");

    // With two pages, pdftoppm numbers its files with a single digit: page-1.png and page-2.png.
    ASSERT_EQ(testsupport::Run("pdftoppm -r 300 -gray -png " + Quote(path) + " " +
                               Quote(dir.File("page")))
                  .exitCode,
              0);
    EXPECT_EQ(ReadPage(dir.File("page-1.png")), first);
    EXPECT_EQ(ReadPage(dir.File("page-2.png")), second);

    // The text is text, not pixels: the captions and thumbprint lines come back.
    const std::string text = testsupport::Run("pdftotext " + Quote(path) + " -").out;
    for (int i = 0; i < 23; ++i) {
        // The line break after the number keeps device-1 from being found inside device-12.
        EXPECT_NE(text.find("device-" + std::to_string(i) + "\n"), std::string::npos) << i;
    }
    // The thumbprint is printed on two lines, so each half is looked for on its own.
    EXPECT_NE(text.find("0123456789ABCDEF0123"), std::string::npos);
    EXPECT_NE(text.find("456789ABCDEF01234567"), std::string::npos);
    const std::string fonts = testsupport::Run("pdffonts " + Quote(path)).out;
    EXPECT_NE(fonts.find("Inconsolata"), std::string::npos) << fonts;
}

// Each module is where the symbol says, at any resolution: the rendered
// label, sampled at module centres, is the symbol itself.
TEST(SheetPdf, RenderedModulesMatchTheSymbolAtAnyResolution) {
    const SheetLabel label = LabelFor("exact at any printer resolution", "x");
    const int modules = label.modules.width;
    // The label is as many millimetres wide as it has modules, quiet margin on both sides
    // included, which makes a module exactly 1 mm.
    const int across = modules + 2 * OutputDefaults::kMargin;
    for (const int dpi : {150, 300, 600, 1200}) {
        const SheetLayout layout = Layout("letter", across);  // 1 mm modules
        const Result<LabelImage> image = SheetPdf::Render(label, layout, QUORELL_TEST_FONT, dpi);
        ASSERT_TRUE(image) << image.Reason();
        // Seldom a whole number: at 150 dpi a module is about 5.9 pixels, so its edges fall
        // between pixels.
        const double pxPerMm = dpi / 25.4;
        int wrong = 0;
        // Starts at minus the margin so that the quiet zone is sampled too; there each module must
        // be light.
        for (int row = -OutputDefaults::kMargin; row < modules + OutputDefaults::kMargin; ++row) {
            for (int col = -OutputDefaults::kMargin; col < modules + OutputDefaults::kMargin;
                 ++col) {
                const bool inside = row >= 0 && col >= 0 && row < modules && col < modules;
                // The test for inside comes first, so the row-by-row module array is not indexed
                // with margin coordinates.
                const bool dark =
                    inside && label.modules.dark[static_cast<std::size_t>(row * modules + col)];
                // Half a module is added to reach the centre, away from blended edges. At 300 dpi
                // the first column lands at 0.5 * 11.81, pixel 5.
                const int x = static_cast<int>((col + OutputDefaults::kMargin + 0.5) * pxPerMm);
                const int y = static_cast<int>((row + OutputDefaults::kMargin + 0.5) * pxPerMm);
                // Rows are stride bytes apart and pixels four bytes; the second byte of a pixel is
                // compared.
                const std::uint8_t green =
                    image.Value()
                        .pixels[static_cast<std::size_t>(y * image.Value().stride + x * 4 + 1)];
                wrong += (green < 128) != dark;
            }
        }
        EXPECT_EQ(wrong, 0) << dpi << " dpi";
    }
}

TEST(SheetReadBack, ReadsEveryByteValueBackAndNothingFromABlankLabel) {
    std::string all;
    // Covers the zero byte and those above 0x7F, which a reader that treats contents as text could
    // cut short or convert.
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    const SheetLabel label = LabelFor(all, "all bytes");
    const SheetLayout layout = Layout("a4", 38.1);
    const Result<LabelImage> image = SheetPdf::Render(label, layout, QUORELL_TEST_FONT, 300);
    ASSERT_TRUE(image) << image.Reason();
    const Result<std::vector<unsigned char>> bytes = SheetReadBack::Decode(image.Value());
    ASSERT_TRUE(bytes) << bytes.Reason();
    EXPECT_EQ(std::string(bytes.Value().begin(), bytes.Value().end()), all);

    // A copy keeps the size and stride of the image that was just decoded, so only the missing
    // symbol can explain the failure.
    LabelImage blank = image.Value();
    std::fill(blank.pixels.begin(), blank.pixels.end(), 0xFF);
    EXPECT_EQ(SheetReadBack::Decode(blank).Reason(), "no QR code found");
}

// The finished PDF, as poppler renders it, gives back each label's bytes,
// on the page after the first too; a place with no label reads as none.
TEST(SheetPdfReader, ReadsEveryLabelFromThePdfAsAViewerRendersIt) {
    const SheetLayout layout = Layout("letter", 38.1);  // 16 labels a page
    std::vector<SheetLabel> labels;
    for (int i = 0; i < 18; ++i) {
        labels.push_back(LabelFor("label " + std::to_string(i), "device " + std::to_string(i)));
    }
    const Result<std::string> pdf = SheetPdf::Write(labels, layout, QUORELL_TEST_FONT);
    ASSERT_TRUE(pdf) << pdf.Reason();
    const auto first = SheetPdfReader::ReadPage(pdf.Value(), layout, 0, 16, 300);
    ASSERT_TRUE(first) << first.Reason();
    ASSERT_EQ(first.Value().size(), 16u);
    for (int i = 0; i < 16; ++i) {
        // The page has one result and each place on it another, so an unreadable label does not
        // fail its neighbours.
        const Result<std::vector<unsigned char>>& read = first.Value()[static_cast<std::size_t>(i)];
        ASSERT_TRUE(read) << i << ": " << read.Reason();
        EXPECT_EQ(std::string(read.Value().begin(), read.Value().end()),
                  "label " + std::to_string(i));
    }
    // Page index 1 holds labels 16 and 17 only; asking for three places makes the last one empty.
    const auto second = SheetPdfReader::ReadPage(pdf.Value(), layout, 1, 3, 300);
    ASSERT_TRUE(second) << second.Reason();
    ASSERT_EQ(second.Value().size(), 3u);
    EXPECT_EQ(std::string(second.Value()[1].Value().begin(), second.Value()[1].Value().end()),
              "label 17");
    EXPECT_EQ(second.Value()[2].Reason(), "no QR code found");

    // Pages are passed counting from 0 but named in the reason counting from 1.
    EXPECT_EQ(SheetPdfReader::ReadPage(pdf.Value(), layout, 2, 1, 300).Reason(),
              "the sheet's PDF has no page 3");
    EXPECT_EQ(SheetPdfReader::ReadPage("not a PDF", layout, 0, 1, 300).Reason(),
              "cannot open the sheet's PDF");
}

// A full page goes to the sink as soon as the next one starts, not with the
// rest at the end: memory follows a page, not the sheet.
TEST(SheetPdf, EachPageGoesOutWhenTheNextBegins) {
    const SheetLayout layout = Layout("a4", 38.1);  // 20 labels a page
    Result<std::unique_ptr<SheetPdf>> sheet = SheetPdf::Open(layout, QUORELL_TEST_FONT);
    ASSERT_TRUE(sheet) << sheet.Reason();
    std::string out;
    ASSERT_TRUE(sheet.Value()->Begin([&out](const unsigned char* data, std::size_t length) {
        out.append(reinterpret_cast<const char*>(data), length);
        return true;
    }));
    // Counts the symbols that have reached the sink so far, by the image mask each label leaves in
    // the PDF's plain text.
    const auto masks = [&out] {
        std::size_t count = 0;
        // Stepping one past each match keeps the search from finding the same one again.
        for (std::size_t at = 0; (at = out.find("/ImageMask true", at)) != std::string::npos;
             ++at) {
            ++count;
        }
        return count;
    };
    for (int i = 0; i < 21; ++i) {
        ASSERT_TRUE(sheet.Value()->Add(LabelFor("label " + std::to_string(i), "d")));
        // Label 19 fills the page yet nothing is out; label 20 opens the second page and releases
        // the first 20 at once.
        EXPECT_EQ(masks(), i < 20 ? 0u : 20u) << i;
    }
    ASSERT_TRUE(sheet.Value()->Finish());
    EXPECT_EQ(masks(), 21u);

    // A sink that refuses stops the sheet with cairo's reason.
    Result<std::unique_ptr<SheetPdf>> refused = SheetPdf::Open(layout, QUORELL_TEST_FONT);
    ASSERT_TRUE(refused);
    // Begin and Add still succeed with a refusing sink, because the failure shows only when the
    // page is handed over in Finish.
    ASSERT_TRUE(refused.Value()->Begin([](const unsigned char*, std::size_t) { return false; }));
    ASSERT_TRUE(refused.Value()->Add(LabelFor("x", "x")));
    const Status finished = refused.Value()->Finish();
    // Matches the start of the reason only; what follows the colon is cairo's wording.
    EXPECT_EQ(finished.Reason().rfind("cannot write the sheet: ", 0), 0u) << finished.Reason();
}

// cairo writes a few dozen bytes at a time; the sink, a file, takes whole
// pages (or 64 KiB pieces of a larger one): one write each, not thousands.
TEST(SheetPdf, TheSinkTakesPagesNotCairosPieces) {
    const SheetLayout layout = Layout("a4", 38.1);  // 20 labels a page
    Result<std::unique_ptr<SheetPdf>> sheet = SheetPdf::Open(layout, QUORELL_TEST_FONT);
    ASSERT_TRUE(sheet) << sheet.Reason();
    std::size_t calls = 0;
    std::size_t bytes = 0;
    ASSERT_TRUE(sheet.Value()->Begin([&](const unsigned char*, std::size_t length) {
        ++calls;
        bytes += length;
        return true;
    }));
    // Fifty labels fill pages of 20, 20 and 10.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(sheet.Value()->Add(LabelFor("label " + std::to_string(i), "d")));
    }
    ASSERT_TRUE(sheet.Value()->Finish());
    // A floor on the output, so that the limit on calls is not met by a sheet that wrote next to
    // nothing.
    EXPECT_GT(bytes, 50u * 400);
    // One call a page, plus one for each full 64 KiB: 20,100 bytes allow 3 calls, 200,000 bytes
    // allow 6.
    EXPECT_LE(calls, 3 + bytes / (64 * 1024)) << bytes << " bytes";
}

TEST(SheetPdf, AFileThatIsNoFontIsRefusedByName) {
    const TempDir dir;
    const std::string notAFont = dir.File("font.otf");
    testsupport::WriteFile(notAFont, "not a font");
    const Result<std::string> pdf =
        SheetPdf::Write({LabelFor("a", "a")}, Layout("a4", 38.1), notAFont);
    ASSERT_FALSE(pdf);
    EXPECT_EQ(pdf.Reason().rfind("cannot ", 0), 0u) << pdf.Reason();
}

}  // namespace
