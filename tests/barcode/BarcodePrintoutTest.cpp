/*
 * Prints barcodes into white bitmaps and measures the pixels: where the dark areas lie, how large
 * they are, and what a scanner reads back. A test makes a source with Encoder, derives the print
 * copy with MakePrintEncoder and hands that to Render. Settings pass through the global wxConfig
 * store, which the fixture empties around each test. Those for resolution and margin are stored
 * before MakePrintEncoder, those for print size and point size before Render.
 */
#include "gui/output/BarcodePrintout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/config.h>
#include <wx/dcmemory.h>

#include <gtest/gtest.h>

#include "core/output/CaptionedImage.h"
#include "core/output/OutputDefaults.h"
#include "core/output/PrintSourceSize.h"
#include "core/settings/SettingsKeys.h"
#include "support/LogRecorder.h"
#include "support/WxPixels.h"

namespace {

namespace keys = SettingsKeys;

// 20 bytes in 8-bit mode: a version 2 symbol, 25 modules.
const char* const kVersion2 = "abcdefghijklmnopqrst";
// The most a version 40 symbol holds at level L: 177 modules.
const std::string kVersion40(2953, '#');

QRCodeEncoder Encoder(const std::string& text) {
    QRCodeEncoder encoder;
    encoder.SetModuleSize(OutputDefaults::kModuleSize).IgnoreError();
    encoder.SetDpi(OutputDefaults::kDpi).IgnoreError();
    // EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(encoder.SetText(text));
    return encoder;
}

std::uint32_t PngSide(const QRCodeEncoder& encoder) {
    std::uint32_t width = 0, height = 0;
    EXPECT_TRUE(ReadPngSize(encoder.GetPngData(), encoder.GetPngLength(), &width, &height));
    return width;
}

struct Page {
    bool printed = false;
    wxImage image;
};

/// Prints page `page` into a white memory bitmap standing in for a printer
/// of the given resolution whose printable area is w x h device pixels.
Page Render(const QRCodeEncoder& encoder, const wxString& caption, int ppiX, int ppiY, int w, int h,
            int page = 1) {
    wxBitmap bitmap(w, h, 24);
    Page result;
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        // The page must start white, as the tests take every dark pixel for printed ink.
        dc.Clear();
        BarcodePrintout printout(&encoder, caption);
        printout.SetDC(&dc);
        printout.SetPPIScreen(96, 96);
        printout.SetPPIPrinter(ppiX, ppiY);
        printout.SetPageSizePixels(w, h);
        printout.SetPaperRectPixels(wxRect(0, 0, w, h));
        result.printed = printout.OnPrintPage(page);
        // The bitmap is released from the DC, and the DC destroyed, before its pixels are read
        // below.
        dc.SelectObject(wxNullBitmap);
    }
    result.image = bitmap.ConvertToImage();
    return result;
}

class BarcodePrintoutTest : public ::testing::Test {
protected:
    void SetUp() override { wxConfigBase::Get()->DeleteAll(); }
    void TearDown() override { wxConfigBase::Get()->DeleteAll(); }

    static void Store(const char* key, const wxString& value) {
        wxConfigBase::Get()->Write(key, value);
    }
};

TEST_F(BarcodePrintoutTest, TheBarcodeIsPrintedAtItsSizeCentredOnThePage) {
    const struct {
        const char* name;
        // In tenths of an inch: "25" at 300 dpi is 2.5 * 300 = 750 pixels.
        const char* printSize;  // null: not stored
        int ppiX, ppiY, pageW, pageH;
        int side;  // of the printed square, quiet zone included
    } cases[] = {
        {"defaults at 600 dpi: one inch", nullptr, 600, 600, 1000, 1400, 600},
        {"2.5 inches at 300 dpi", "25", 300, 300, 1000, 900, 750},
        {"600 across, 1200 down: as wide as high in device pixels", "10", 600, 1200, 1000, 2000,
         600},
    };
    // One copy serves all cases although the print size is stored later: the size is applied when
    // printing, not when the copy is made.
    const QRCodeEncoder print = BarcodePrintout::MakePrintEncoder(Encoder(kVersion2));
    ASSERT_EQ(PngSide(print), 2624u) << "(25 + 16) modules of 64 pixels";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing clears the store between these cases, so the one without a stored size has to
        // come first.
        if (c.printSize != nullptr) {
            Store(keys::kPrintSize, c.printSize);
        }
        const Page page = Render(print, "", c.ppiX, c.ppiY, c.pageW, c.pageH);
        ASSERT_TRUE(page.printed);
        const GrayPixels pixels = ToGray(page.image);
        GrayPixels::Box ink;
        ASSERT_TRUE(pixels.DarkBox(0, pixels.height, &ink));
        // Dark modules span 25 of the 41 modules of the square.
        EXPECT_NEAR(ink.right - ink.left, c.side * 25.0 / 41, 2);
        EXPECT_NEAR(ink.bottom - ink.top, c.side * 25.0 / 41, 2);
        // Centred: as much room on either side.
        EXPECT_NEAR(ink.left, c.pageW - ink.right, 2);
        EXPECT_NEAR(ink.top, c.pageH - ink.bottom, 2);
        // The right size is not enough: the print must also scan back to the encoded text.
        EXPECT_EQ(ScanImage(page.image), kVersion2);
    }
}

TEST_F(BarcodePrintoutTest, TheCaptionIsPrintedUnderTheBarcodeAtThePointSize) {
    const struct {
        int ppi;
        const char* pointSize;  // null: not stored
        // A point is 1/72 inch, so 600 dpi gives 8.33 pixels a point, of which 8 count: 12 points
        // make 96 pixels.
        double pixelsPerEm;     // whole printer pixels per point times points
    } cases[] = {
        {600, nullptr, 8 * 12},
        {300, nullptr, 4 * 12},
        {600, "24", 8 * 24},
    };
    const QRCodeEncoder print = BarcodePrintout::MakePrintEncoder(Encoder(kVersion2));
    const wxString caption = wxString::FromUTF8("Wi-Fi Caf\xC3\xA9");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppi);
        if (c.pointSize != nullptr) {
            Store(keys::kPrintPointSize, c.pointSize);
        }
        const int pageW = 2 * c.ppi, pageH = 3 * c.ppi;
        // The same page without a caption is the reference for how far the caption moves the
        // barcode.
        const GrayPixels plain = ToGray(Render(print, "", c.ppi, c.ppi, pageW, pageH).image);
        const Page page = Render(print, caption, c.ppi, c.ppi, pageW, pageH);
        ASSERT_TRUE(page.printed);
        EXPECT_EQ(ScanImage(page.image), kVersion2);
        const GrayPixels pixels = ToGray(page.image);

        // `code` is searched for only down to the middle of `bare`, which keeps the caption's ink
        // out of it. Only its top and left edges are used.
        GrayPixels::Box code, bare;
        ASSERT_TRUE(plain.DarkBox(0, plain.height, &bare));
        // The barcode moves up by half the caption strip, a line high.
        ASSERT_TRUE(pixels.DarkBox(0, (bare.top + bare.bottom) / 2, &code));
        // Unsigned: a barcode that moved down instead would wrap to a huge shift and fail the
        // upper bound. At 96 pixels an em, the shift must lie between 48 and 144.
        const std::uint32_t shift = bare.top - code.top;
        EXPECT_EQ(code.left, bare.left);
        EXPECT_GT(shift, c.pixelsPerEm / 2);
        EXPECT_LT(shift, c.pixelsPerEm * 1.5);

        // The caption: under the quiet zone, centred, as tall as its capitals.
        const std::uint32_t quietZone = c.ppi * 8 / 41;
        GrayPixels::Box text;
        // At 600 dpi the quiet zone is 600 * 8 / 41 = 117 pixels. The search starts 58 rows below
        // the barcode's last dark row, so it misses the barcode but still finds a caption that
        // reaches into the lower half of the quiet zone.
        ASSERT_TRUE(pixels.DarkBox(bare.bottom - shift + quietZone / 2, pixels.height, &text));
        EXPECT_GT(text.top, bare.bottom - shift + quietZone - 2);
        EXPECT_NEAR((text.left + text.right) / 2.0, pageW / 2.0, c.pixelsPerEm / 4 + 1);
        // Capitals are shorter than the em: at 96 pixels an em, the ink must be more than 48 and
        // less than 86.4 pixels high.
        EXPECT_GT(text.bottom - text.top, 0.5 * c.pixelsPerEm);
        EXPECT_LT(text.bottom - text.top, 0.9 * c.pixelsPerEm);
        // Keeps a stored point size from reaching a later case that expects the default.
        wxConfigBase::Get()->DeleteAll();
    }
}

TEST_F(BarcodePrintoutTest, AVersion40CodePrintsWithTheDefaultSettings) {
    const QRCodeEncoder print = BarcodePrintout::MakePrintEncoder(Encoder(kVersion40));
    // (177 + 16) modules of 64 pixels would be 12352 pixels a side, more than
    // ImageMagick may hold: the copy takes the largest module size that fits.
    const std::uint32_t fits = CaptionedImage::MaxImageSide() / 193;
    // Makes sure the limit really applies here; if 64 pixels a module fitted, the reduced size
    // would go untested.
    ASSERT_LT(fits, 64u);
    ASSERT_EQ(PngSide(print), 193 * fits);
    for (const char* printSize : {"10", "30"}) {
        SCOPED_TRACE(printSize);
        Store(keys::kPrintSize, printSize);
        // Tenths of an inch at 600 dpi: "10" gives 600 pixels, "30" gives 1800.
        const int side = 600 * std::atoi(printSize) / 10;
        const Page page = Render(print, "Wi-Fi", 600, 600, side + 200, side + 400);
        ASSERT_TRUE(page.printed);
        GrayPixels::Box ink;
        // The row limit keeps the caption out of the box. Only the width is compared: one inch
        // gives 600 * 177 / 193, about 550 pixels.
        ASSERT_TRUE(ToGray(page.image).DarkBox(0, side + 100, &ink));
        EXPECT_NEAR(ink.right - ink.left, side * 177.0 / 193, 3);
        // One inch leaves only 600 / 193, about 3 pixels a module, so there the width alone is
        // checked.
        if (side >= 1800) {
            // Three inches give zbar ten pixels a module.
            EXPECT_EQ(ScanImage(page.image), kVersion40);
        }
    }
}

TEST_F(BarcodePrintoutTest, ABarcodeLargerThanThePageStartsAtItsCorner) {
    Store(keys::kPrintSize, "80");  // 2400 pixels at 300 dpi
    const QRCodeEncoder print = BarcodePrintout::MakePrintEncoder(Encoder("abc"));
    const Page page = Render(print, "", 300, 300, 1000, 800);
    ASSERT_TRUE(page.printed);
    GrayPixels::Box ink;
    ASSERT_TRUE(ToGray(page.image).DarkBox(0, 800, &ink));
    // 8 of 37 modules of quiet zone before the first dark module.
    EXPECT_NEAR(ink.left, 2400.0 * 8 / 37, 2);
    // About 519 pixels, still on the page. Were the barcode centred, its first dark row would lie
    // at (800 - 2400) / 2 + 519 = -281, above the page.
    EXPECT_NEAR(ink.top, 2400.0 * 8 / 37, 2);
}

TEST_F(BarcodePrintoutTest, OnlyPageOneOfABarcodeIsPrinted) {
    const QRCodeEncoder print = BarcodePrintout::MakePrintEncoder(Encoder("abc"));
    // Never given a text, so it has no image to print.
    const QRCodeEncoder none;
    // Each case breaks one condition and leaves the others valid, so each reason to refuse is
    // tested by itself.
    const struct {
        const char* name;
        const QRCodeEncoder* encoder;
        int page;
        int ppi;
    } cases[] = {
        {"page 2", &print, 2, 300},
        {"no barcode", &none, 1, 300},
        {"no resolution", &print, 1, 0},
    };
    for (const auto& c : cases) {
        // With a caption passed in, a page that showed the caption but no barcode would also be
        // caught by the ink check.
        const Page page = Render(*c.encoder, "Wi-Fi", c.ppi, c.ppi, 400, 400, c.page);
        EXPECT_FALSE(page.printed) << c.name;
        GrayPixels::Box ink;
        EXPECT_FALSE(ToGray(page.image).DarkBox(0, 400, &ink)) << c.name;
    }
}

TEST_F(BarcodePrintoutTest, ThePrintEncoderTakesTheStoredSettingsWithinTheirRanges) {
    // A number outside its range goes to the nearest bound, while text that is not a plain decimal
    // number gives the default: "0" pixels becomes 1, but "many" becomes 64.
    const struct {
        const char* pixelsPerDot;
        const char* margin;
        const char* dpi;
        // The margin counts on both sides: 99 is held to 16, giving 21 + 32 = 53 modules, and -4
        // is held to 1, giving 23.
        std::uint32_t modules;  // 21 and the quiet zone
        std::uint32_t pixelsPerModule;
        int expectedDpi;
    } cases[] = {
        {nullptr, nullptr, nullptr, 21 + 16, 64, 600},
        {"3", "2", "72", 21 + 4, 3, 72},
        {"0", "-4", "-600", 21 + 2, 1, 1},
        {"100000", "99", "2000000", 21 + 32, 255, 1000000},
        {"many", "", "0x10", 21 + 16, 64, 600},
    };
    const QRCodeEncoder source = Encoder("abc");
    // A copy of the source's bytes, to show at the end that making print copies left it unchanged.
    const std::vector<unsigned char> before(source.GetPngData(),
                                            source.GetPngData() + source.GetPngLength());
    for (const auto& c : cases) {
        wxConfigBase::Get()->DeleteAll();
        // The three settings are stored together or not at all, so this one null stands for all of
        // them.
        if (c.pixelsPerDot != nullptr) {
            Store(keys::kPrintPixelsPerBarcodeDot, c.pixelsPerDot);
            Store(keys::kPrintBarcodeMarginDots, c.margin);
            Store(keys::kPrintBarcodeDPI, c.dpi);
        }
        const QRCodeEncoder print = BarcodePrintout::MakePrintEncoder(source);
        ASSERT_TRUE(print.HasImage()) << c.pixelsPerDot;
        // Never rendered larger than ImageMagick may hold.
        const std::uint32_t fits = CaptionedImage::MaxImageSide() / c.modules;
        // 53 modules of 255 pixels would be 13515 a side, so the expected module size is the
        // smaller of the setting and what ImageMagick's memory limit allows.
        EXPECT_EQ(PngSide(print), c.modules * std::min(c.pixelsPerModule, fits)) << c.pixelsPerDot;
        EXPECT_EQ(print.GetDpi(), c.expectedDpi) << c.dpi;
        EXPECT_EQ(Render(print, "", 300, 300, 400, 400).printed, true) << c.pixelsPerDot;
    }
    EXPECT_EQ(std::vector<unsigned char>(source.GetPngData(),
                                         source.GetPngData() + source.GetPngLength()),
              before)
        << "the panel's encoder is not touched";
}

TEST_F(BarcodePrintoutTest, HandEditedPageSettingsStayWithinTheirRanges) {
    const struct {
        const char* printSize;
        const char* pointSize;
        // Sizes are held between half an inch and eight inches, 150 and 2400 pixels. The point
        // size must not change the barcode, so those cases expect the default inch, 300.
        int side;  // at 300 dpi
    } cases[] = {
        {"-5", nullptr, 150},  {"0", nullptr, 150},          {"1000", nullptr, 2400},
        {"ten", nullptr, 300}, {nullptr, "1000000000", 300}, {nullptr, "-3", 300},
    };
    const QRCodeEncoder print = BarcodePrintout::MakePrintEncoder(Encoder("abc"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printSize ? c.printSize : c.pointSize);
        wxConfigBase::Get()->DeleteAll();
        if (c.printSize != nullptr) {
            Store(keys::kPrintSize, c.printSize);
        }
        if (c.pointSize != nullptr) {
            Store(keys::kPrintPointSize, c.pointSize);
        }
        // Set up before printing, so that errors logged while the page is drawn are seen.
        testsupport::LogRecorder log;
        // The page always has room for the whole barcode: 700 pixels a side for the small ones,
        // 2500 for the largest.
        const int pageSide = std::max(c.side, 600) + 100;
        const Page page = Render(print, "Hi", 300, 300, pageSide, pageSide);
        ASSERT_TRUE(page.printed);
        EXPECT_TRUE(log.Errors().empty());
        // The first dark row runs across the top of both upper finder
        // patterns: the symbol's full width, whatever the caption.
        GrayPixels::Box ink, top;
        const GrayPixels pixels = ToGray(page.image);
        ASSERT_TRUE(pixels.DarkBox(0, pixels.height, &ink));
        ASSERT_TRUE(pixels.DarkBox(ink.top, ink.top + 1, &top));
        // The symbol is 21 of 37 modules wide: 300 pixels give about 170.
        EXPECT_NEAR(top.right - top.left, c.side * 21.0 / 37, 2);
    }
}

}  // namespace
