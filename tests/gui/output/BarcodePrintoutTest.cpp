/*
 * Draws pages of the printout onto white bitmaps that stand for the sheet, then measures and scans
 * the pixels. Encoder() makes a symbol, MakePrintEncoder() turns it into the print copy, Render()
 * prints that copy, and the resulting image goes through ToGray() for measuring or ScanImage() for
 * decoding. The settings travel through the global wxConfigBase store, so order matters: a quiet
 * zone has to be stored before MakePrintEncoder() is called, a print size or point size before
 * Render(). The fixture empties that store around each test.
 */
#include "gui/output/BarcodePrintout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <wx/config.h>
#include <wx/dcmemory.h>

#include <gtest/gtest.h>

#include "core/output/FindFontFile.h"
#include "core/output/OutputDefaults.h"
#include "core/settings/Setting.h"
#include "support/LogRecorder.h"
#include "support/TestSupport.h"
#include "support/ValueOf.h"
#include "support/WxPixels.h"

namespace {

// 20 bytes in 8-bit mode: a version 2 symbol, 25 modules.
const char* const kVersion2 = "abcdefghijklmnopqrst";
// The most a version 40 symbol holds at level L: 177 modules.
const std::string kVersion40(2953, '#');

// The expectation is non-fatal, so a failed SetText() marks the test as failed but still returns
// the encoder.
QRCodeEncoder Encoder(const std::string& text) {
    QRCodeEncoder encoder;
    EXPECT_TRUE(encoder.SetText(text));
    return encoder;
}

/// The print copy's modules, one pixel each, read by libpng.
GrayPixels Modules(const QRCodeEncoder& print) {
    return DecodeGray(print.GetPngData(), print.GetPngLength());
}

// What OnPrintPage() returned, with the whole sheet it drew on, the margins outside the printable
// area included. Coordinates in the image therefore start at the sheet's corner, not at the
// printable area's.
struct Page {
    bool printed = false;
    wxImage image;
};

/// A printer of the given resolution whose printable area, w x h device
/// pixels, lies `inset` pixels from the top-left corner of a white sheet
/// with as much paper again below and to the right: the device context's
/// origin is the printable area's corner, as the toolkit's printing sets it.
struct Printer {
    int ppiX, ppiY, w, h;
    int inset = 0;
};

// Does by hand what a print run would do for one page: sets the device context, resolutions, page
// size and paper rectangle, then calls OnPrintPage() directly. The printout is built anew on each
// call, so it works with the settings stored at that moment.
Page Render(const QRCodeEncoder& encoder, const wxString& caption, const Printer& p, int page = 1,
            const std::string& font = FindFontFile(OutputDefaults::kCaptionFont)) {
    wxBitmap bitmap(p.w + 2 * p.inset, p.h + 2 * p.inset, 24);
    Page result;
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // Logical (0, 0) now falls `inset` pixels into the sheet. Code that took the sheet's
        // corner for the origin would be off by that much, which is why the tests add `inset` to
        // the positions they expect.
        dc.SetDeviceOrigin(p.inset, p.inset);
        BarcodePrintout printout(&encoder, caption, font);
        printout.SetDC(&dc);
        printout.SetPPIScreen(96, 96);
        printout.SetPPIPrinter(p.ppiX, p.ppiY);
        printout.SetPageSizePixels(p.w, p.h);
        // Relative to the printable area's corner, hence the negative origin: with an inset of 30
        // the paper starts at (-30, -30).
        printout.SetPaperRectPixels(
            wxRect(-p.inset, -p.inset, p.w + 2 * p.inset, p.h + 2 * p.inset));
        result.printed = printout.OnPrintPage(page);
        // The bitmap has to leave the device context before its pixels are converted below.
        dc.SelectObject(wxNullBitmap);
    }
    result.image = bitmap.ConvertToImage();
    return result;
}

// Empties the settings store before and after each test, because the store is global to the
// process and a leftover print size or margin would change the pages of later tests.
class BarcodePrintoutTest : public ::testing::Test {
protected:
    void SetUp() override { wxConfigBase::Get()->DeleteAll(); }
    void TearDown() override { wxConfigBase::Get()->DeleteAll(); }

    // Writes the value as text even for numeric settings, so a case can also store what is no
    // number, such as "ten" or "0x10".
    static void Store(const char* key, const wxString& value) {
        wxConfigBase::Get()->Write(key, value);
    }
};

// The four outputs start at 0, so the ones expected here can only come from GetPageInfo(). Pages 0
// and 2 check both sides of the single valid page.
TEST_F(BarcodePrintoutTest, ThereIsOnePageWhateverTheDialogOffers) {
    const QRCodeEncoder print =
        testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(Encoder("abc")));
    BarcodePrintout printout(&print, "");
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(minPage, 1);
    EXPECT_EQ(maxPage, 1) << "\"All Pages\" is this one page";
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 1);
    EXPECT_TRUE(printout.HasPage(1));
    EXPECT_FALSE(printout.HasPage(2));
    EXPECT_FALSE(printout.HasPage(0));
}

// Works out the square's place independently of the printout and compares pixels with modules. For
// 8 inches at 72 dpi the side is 80 * 72 / 10 = 576 pixels, so with an inset of 30 on a 700 x 640
// area the square starts at x = 30 + 124 / 2 = 92 and y = 30 + 64 / 2 = 62.
TEST_F(BarcodePrintoutTest, ModulesLandOnThePrintersGridCentredOnThePrintableArea) {
    const struct {
        const char* name;
        const char* printSize;
        Printer printer;
    } cases[] = {
        {"8 inches at 72 dpi", "80", {72, 72, 700, 640, 30}},
        {"2 inches at 300 dpi", "20", {300, 300, 800, 900, 75}},
        {"1 inch at 1200 dpi", "10", {1200, 1200, 1300, 1250, 40}},
        {"half an inch at 2400 dpi", "5", {2400, 2400, 1400, 1500, 100}},
        {"1 inch at 300 across, 600 down", "10", {300, 600, 500, 800, 20}},
    };
    const QRCodeEncoder print =
        testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(Encoder(kVersion2)));
    const GrayPixels modules = Modules(print);
    ASSERT_EQ(modules.width, 25u + 16) << "one pixel a module, 8 modules of quiet zone";
    const double n = modules.width;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store(Setting::kPrintSize.key, c.printSize);
        const Printer& p = c.printer;
        const Page page = Render(print, "", p);
        ASSERT_TRUE(page.printed);
        const GrayPixels pixels = ToGray(page.image);

        // n/10 inches each way, in the middle of the printable area.
        const int sideX = std::atoi(c.printSize) * p.ppiX / 10;
        // Kept apart from sideX because the resolutions may differ: 1 inch at 300 by 600 is 300
        // pixels wide and 600 high.
        const int sideY = std::atoi(c.printSize) * p.ppiY / 10;
        const int left = p.inset + (p.w - sideX) / 2;
        const int top = p.inset + (p.h - sideY) / 2;
        // Every device pixel whose centre lies more than half a pixel inside
        // a module has that module's colour: the edges are exact to the
        // printer's grid.
        int wrong = 0;
        for (int y = top; y < top + sideY; ++y) {
            // The pixel's centre in module units. With 576 pixels for 41 modules the first edge
            // lies at 14.05: row 13 (centre 13.5) is 0.55 pixels away and is compared, row 14
            // (centre 14.5) is 0.45 away and is skipped, since rounding may give it to either
            // module.
            const double my = (y + 0.5 - top) * n / sideY;
            const double ry = std::round(my);
            if (std::abs(my - ry) * sideY / n <= 0.5) {
                continue;
            }
            for (int x = left; x < left + sideX; ++x) {
                const double mx = (x + 0.5 - left) * n / sideX;
                const double rx = std::round(mx);
                if (std::abs(mx - rx) * sideX / n <= 0.5) {
                    continue;
                }
                const bool dark =
                    modules.Dark(static_cast<std::uint32_t>(mx), static_cast<std::uint32_t>(my));
                // Adds 1 for a mismatch, so one expectation after the loops reports the number of
                // wrong pixels.
                wrong += pixels.Dark(x, y) != dark;
            }
        }
        EXPECT_EQ(wrong, 0);
        // Nothing outside the square.
        GrayPixels::Box ink;
        // The loops looked only inside the square; this box covers the whole sheet, margins
        // included, and so catches stray ink outside it.
        ASSERT_TRUE(pixels.DarkBox(0, pixels.height, &ink));
        EXPECT_GE(static_cast<int>(ink.left), left);
        EXPECT_GE(static_cast<int>(ink.top), top);
        EXPECT_LE(static_cast<int>(ink.right), left + sideX);
        EXPECT_LE(static_cast<int>(ink.bottom), top + sideY);
        // A scan needs enough pixels per module and square modules. The 300 by 600 case has 7
        // pixels across a module but is stretched to twice its width in height, so it is judged by
        // the pixel comparison alone.
        if (sideX / n >= 3 && sideX == sideY) {
            EXPECT_EQ(ScanImage(page.image), kVersion2);
        }
    }
}

// Renders the same page with and without a caption and measures the difference. At 600 ppi a point
// is 600 / 72 = 8.33 pixels, cut to 8, so 12 points, the size used when none is stored, make an em
// of 96 pixels.
TEST_F(BarcodePrintoutTest, TheCaptionIsPrintedUnderTheBarcodeAtThePointSize) {
    const struct {
        int ppi;
        const char* pointSize;  // null: not stored
        double pixelsPerEm;     // whole printer pixels per point times points
    } cases[] = {
        {600, nullptr, 8 * 12},
        {300, nullptr, 4 * 12},
        {600, "24", 8 * 24},
    };
    const QRCodeEncoder print =
        testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(Encoder(kVersion2)));
    const wxString caption = wxString::FromUTF8("Wi-Fi Caf\xC3\xA9");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppi);
        if (c.pointSize != nullptr) {
            Store(Setting::kPrintPointSize.key, c.pointSize);
        }
        // Two by three inches of paper. No print size is stored, so the barcode takes its default
        // of one inch, and the quiet zone computed below relies on that.
        const Printer printer{c.ppi, c.ppi, 2 * c.ppi, 3 * c.ppi};
        const GrayPixels plain = ToGray(Render(print, "", printer).image);
        const Page page = Render(print, caption, printer);
        ASSERT_TRUE(page.printed);
        EXPECT_EQ(ScanImage(page.image), kVersion2);
        const GrayPixels pixels = ToGray(page.image);

        GrayPixels::Box code, bare;
        ASSERT_TRUE(plain.DarkBox(0, plain.height, &bare));
        // The barcode moves up by half the caption strip, a line high.
        ASSERT_TRUE(pixels.DarkBox(0, (bare.top + bare.bottom) / 2, &code));
        // The captioned box was taken from the upper rows only, to keep the text out of it, so
        // just its top and left are used. The shift is unsigned: a barcode that moved down would
        // wrap to a huge value and fail the upper bound.
        const std::uint32_t shift = bare.top - code.top;
        EXPECT_EQ(code.left, bare.left);
        EXPECT_GT(shift, c.pixelsPerEm / 2);
        EXPECT_LT(shift, c.pixelsPerEm * 1.5);

        // The caption: under the quiet zone, centred, as tall as its capitals.
        const std::uint32_t quietZone = c.ppi * 8 / 41;
        GrayPixels::Box text;
        // Starts half a quiet zone below the moved barcode, past its last dark row, so that the
        // box holds nothing but the caption.
        ASSERT_TRUE(pixels.DarkBox(bare.bottom - shift + quietZone / 2, pixels.height, &text));
        EXPECT_GT(text.top, bare.bottom - shift + quietZone - 2);
        EXPECT_NEAR((text.left + text.right) / 2.0, printer.w / 2.0, c.pixelsPerEm / 4 + 1);
        EXPECT_GT(text.bottom - text.top, 0.5 * c.pixelsPerEm);
        EXPECT_LT(text.bottom - text.top, 0.9 * c.pixelsPerEm);
        wxConfigBase::Get()->DeleteAll();
    }
}

// A caption that cannot be drawn properly is dropped whole and the page still prints. The page
// must match one without a caption byte for byte, so the barcode may not move up to make room for
// text that never appears.
TEST_F(BarcodePrintoutTest, ACaptionWithoutItsFontIsLeftOutAndSaid) {
    const QRCodeEncoder print =
        testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(Encoder(kVersion2)));
    const Printer printer{300, 300, 600, 900};
    const wxImage plain = Render(print, "", printer).image;
    testsupport::TempDir dir;
    const std::string garbage = dir.File("inconsolata.otf");
    testsupport::WriteFile(garbage, "not a font");
    const struct {
        const char* name;
        std::string font;
        wxString caption;
        wxString warning;
    } cases[] = {
        {"no font file", "", "Wi-Fi",
         "Caption font not found: inconsolata; the caption is left out"},
        // The toolkit would print in a font of the system's instead.
        {"a file that is no font", garbage, "Wi-Fi",
         "Caption font unusable: " + garbage + " (not a font file); the caption is left out"},
        // Or leave a gap where the font has no glyph.
        {"a dash the font lacks", FindFontFile(OutputDefaults::kCaptionFont),
         wxString::FromUTF8("floor \xE2\x80\x94 caf\xC3\xA9"),
         wxString::FromUTF8("Caption font cannot draw \xE2\x80\x94; the caption is left out")},
        {"Hebrew", FindFontFile(OutputDefaults::kCaptionFont),
         wxString::FromUTF8("\xD7\x93\xD7\x9C\xD7\xAA"),
         wxString::FromUTF8(
             "Caption font cannot draw \xD7\x93 \xD7\x9C \xD7\xAA; the caption is left out")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogRecorder log;
        const Page page = Render(print, c.caption, printer, 1, c.font);
        ASSERT_TRUE(page.printed);
        EXPECT_EQ(ScanImage(page.image), kVersion2);
        EXPECT_TRUE(std::equal(plain.GetData(),
                               plain.GetData() + 3 * plain.GetWidth() * plain.GetHeight(),
                               page.image.GetData()))
            << "the page is the page without a caption";
        // Exactly one warning with this exact text. In the dash case the é is not named, because
        // only the missing glyphs are listed; the Hebrew case names all three letters, separated
        // by spaces.
        EXPECT_EQ(log.Messages(wxLOG_Warning), std::vector<wxString>{c.warning});
    }
}

TEST_F(BarcodePrintoutTest, AVersion40CodePrintsWithTheDefaultSettings) {
    const QRCodeEncoder print =
        testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(Encoder(kVersion40)));
    ASSERT_EQ(Modules(print).width, 177u + 16);
    for (const char* printSize : {"10", "30"}) {
        SCOPED_TRACE(printSize);
        Store(Setting::kPrintSize.key, printSize);
        // 600 pixels for one inch and 1800 for three. Over 193 modules that is about 3.1 and 9.3
        // pixels a module, and only the larger one is scanned below.
        const int side = 600 * std::atoi(printSize) / 10;
        const Page page = Render(print, "Wi-Fi", {600, 600, side + 200, side + 400});
        ASSERT_TRUE(page.printed);
        GrayPixels::Box ink;
        // Only the width is read from this box, so it does not matter if the rows end before the
        // barcode does; they are limited to keep the caption out.
        ASSERT_TRUE(ToGray(page.image).DarkBox(0, side + 100, &ink));
        EXPECT_NEAR(ink.right - ink.left, side * 177.0 / 193, 1);
        if (side >= 1800) {
            // Three inches give zbar ten pixels a module.
            EXPECT_EQ(ScanImage(page.image), kVersion40);
        }
    }
}

// Centring would put the left edge at 50 + (1000 - 2400) / 2 = -650, off the sheet, and lose the
// upper left finder pattern. Starting at the corner keeps it, with its ink near pixel 569 both
// ways, and the page still counts as printed.
TEST_F(BarcodePrintoutTest, ABarcodeLargerThanThePageStartsAtItsCorner) {
    Store(Setting::kPrintSize.key, "80");  // 2400 pixels at 300 dpi
    const QRCodeEncoder print =
        testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(Encoder("abc")));
    const Page page = Render(print, "", {300, 300, 1000, 800, 50});
    ASSERT_TRUE(page.printed);
    GrayPixels::Box ink;
    ASSERT_TRUE(ToGray(page.image).DarkBox(0, 800, &ink));
    // 8 of 37 modules of quiet zone after the printable area's corner.
    EXPECT_NEAR(ink.left, 50 + 2400.0 * 8 / 37, 1);
    EXPECT_NEAR(ink.top, 50 + 2400.0 * 8 / 37, 1);
}

// A refused page returns false and leaves the sheet blank in all three cases, but only a page that
// should have printed logs an error. Page 2 does not exist, so refusing it is silent.
TEST_F(BarcodePrintoutTest, APageThatCannotBeDrawnIsReported) {
    const QRCodeEncoder print =
        testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(Encoder("abc")));
    const QRCodeEncoder none;
    const struct {
        const char* name;
        const QRCodeEncoder* encoder;
        int page;
        int ppi;
        bool reported;
    } cases[] = {
        {"page 2", &print, 2, 300, false},
        {"no barcode", &none, 1, 300, true},
        {"no resolution", &print, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogRecorder log;
        const Page page = Render(*c.encoder, "Wi-Fi", {c.ppi, c.ppi, 400, 400}, c.page);
        EXPECT_FALSE(page.printed);
        GrayPixels::Box ink;
        EXPECT_FALSE(ToGray(page.image).DarkBox(0, 400, &ink));
        const std::vector<wxString> errors = log.Errors();
        ASSERT_EQ(errors.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            // The reason on a second line.
            EXPECT_TRUE(errors[0].StartsWith("Unable to print the barcode:\n")) << errors[0];
            // AfterFirst() gives an empty string when nothing follows the line break, so this
            // demands an actual reason.
            EXPECT_FALSE(errors[0].AfterFirst('\n').empty());
        }
    }
}

// The margin is held to 1 to 16 modules a side: "-4" gives 21 + 2 and "99" gives 21 + 32, while
// text that is no number falls back to 8. The stored pixels per dot leave the width at one pixel a
// module.
TEST_F(BarcodePrintoutTest, OnlyTheStoredQuietZoneShapesThePrintCopy) {
    const struct {
        const char* pixelsPerDot;  // null: nothing stored
        const char* margin;
        const char* dpi;
        std::uint32_t modules;  // 21 and the quiet zone
    } cases[] = {
        {nullptr, nullptr, nullptr, 21 + 16}, {"3", "2", "72", 21 + 4},
        {"0", "-4", "-600", 21 + 2},          {"100000", "99", "2000000", 21 + 32},
        {"many", "", "0x10", 21 + 16},
    };
    const QRCodeEncoder source = Encoder("abc");
    const std::vector<unsigned char> before(source.GetPngData(),
                                            source.GetPngData() + source.GetPngLength());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelsPerDot ? c.pixelsPerDot : "defaults");
        wxConfigBase::Get()->DeleteAll();
        if (c.pixelsPerDot != nullptr) {
            Store(Setting::kPrintPixelsPerBarcodeDot.key, c.pixelsPerDot);
            Store(Setting::kPrintBarcodeMarginDots.key, c.margin);
            Store(Setting::kPrintBarcodeDpi.key, c.dpi);
        }
        // Has to follow the Store() calls, since the quiet zone is fixed when the copy is made.
        const QRCodeEncoder print = testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(source));
        ASSERT_TRUE(print.HasImage());
        const GrayPixels modules = Modules(print);
        EXPECT_EQ(modules.width, c.modules);
        EXPECT_EQ(modules.height, c.modules);
        const Page page = Render(print, "", {300, 300, 400, 400});
        EXPECT_TRUE(page.printed);
        EXPECT_EQ(ScanImage(page.image), "abc");
    }
    EXPECT_EQ(std::vector<unsigned char>(source.GetPngData(),
                                         source.GetPngData() + source.GetPngLength()),
              before)
        << "the panel's encoder is not touched";
}

// At 300 dpi the sides show the limits: 150 pixels is a print size of 5, 2400 is 80, and text that
// is no number gives the default 10, or 300 pixels. The point size cases check that an absurd
// caption size neither resizes the barcode nor fails the page.
TEST_F(BarcodePrintoutTest, HandEditedPageSettingsStayWithinTheirRanges) {
    const struct {
        const char* printSize;
        const char* pointSize;
        int side;  // at 300 dpi
    } cases[] = {
        {"-5", nullptr, 150},  {"0", nullptr, 150},          {"1000", nullptr, 2400},
        {"ten", nullptr, 300}, {nullptr, "1000000000", 300}, {nullptr, "-3", 300},
    };
    const QRCodeEncoder print =
        testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(Encoder("abc")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printSize ? c.printSize : c.pointSize);
        wxConfigBase::Get()->DeleteAll();
        if (c.printSize != nullptr) {
            Store(Setting::kPrintSize.key, c.printSize);
        }
        if (c.pointSize != nullptr) {
            Store(Setting::kPrintPointSize.key, c.pointSize);
        }
        testsupport::LogRecorder log;
        // Leaves at least 100 pixels beyond the barcode, and never less than 700 in all, so the
        // small cases have room for the caption too.
        const int pageSide = std::max(c.side, 600) + 100;
        const Page page = Render(print, "Hi", {300, 300, pageSide, pageSide});
        ASSERT_TRUE(page.printed);
        EXPECT_TRUE(log.Errors().empty());
        // The first dark row runs across the top of both upper finder
        // patterns: the symbol's full width, whatever the caption.
        GrayPixels::Box ink, top;
        const GrayPixels pixels = ToGray(page.image);
        ASSERT_TRUE(pixels.DarkBox(0, pixels.height, &ink));
        ASSERT_TRUE(pixels.DarkBox(ink.top, ink.top + 1, &top));
        // The symbol is 21 of 37 modules, so a side of 300 gives about 170 dark pixels across and
        // a side of 2400 about 1362.
        EXPECT_NEAR(top.right - top.left, c.side * 21.0 / 37, 1);
    }
}

}  // namespace
