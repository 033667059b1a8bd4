// The printout through GTK's real printing, on its "Print to File" printer:
// the PDF it writes is read back with poppler (pdfinfo, pdffonts, pdftoppm,
// pdftotext) and zbarimg.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <wx/config.h>
#include <wx/gtk/print.h>
#include <wx/print.h>

#include <gtest/gtest.h>

#include "core/output/OutputDefaults.h"
#include "core/settings/Setting.h"
#include "gui/output/BarcodePrintout.h"
#include "support/BarcodeWitness.h"
#include "support/GrayPixels.h"
#include "support/LogRecorder.h"
#include "support/TestSupport.h"
#include "support/ValueOf.h"

namespace {

using testsupport::Quote;

const std::string kVersion40(2953, '#');  // the most a version 40 symbol holds

/// Presses Print in GTK's print dialog once it shows "Print to File" as its
/// printer, leaving every other choice as the dialog offers it ("All
/// Pages"); Cancel when that has not happened within half a minute.
struct Press {
    int left = 600;  // ticks of 50 ms
    bool done = false;
    bool printed = false;
    // A resolution to print at instead of the printer's, or 0.
    wxGtkPrintNativeData* native = nullptr;
    int resolution = 0;
};

/// Puts the wanted resolution into the settings the dialog hands the print
/// operation, which lack one: GTK then falls back to the printer's own.
void SetResolution(GObject* operation, GParamSpec*, gpointer data) {
    const Press& press = *static_cast<const Press*>(data);
    GtkPrintSettings* settings =
        gtk_print_operation_get_print_settings(GTK_PRINT_OPERATION(operation));
    if (settings != nullptr && gtk_print_settings_get_resolution(settings) != press.resolution) {
        gtk_print_settings_set_resolution(settings, press.resolution);
    }
}

gboolean PressPrint(gpointer data) {
    Press& press = *static_cast<Press*>(data);
    GList* windows = gtk_window_list_toplevels();
    bool pressed = false;
    for (GList* w = windows; w != nullptr && !pressed; w = w->next) {
        if (!GTK_IS_PRINT_UNIX_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            continue;
        }
        auto* dialog = GTK_PRINT_UNIX_DIALOG(w->data);
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
        if (printer != nullptr && std::string(gtk_printer_get_name(printer)) == "Print to File") {
            if (press.resolution != 0) {
                g_signal_connect(press.native->GetPrintJob(), "notify::print-settings",
                                 G_CALLBACK(SetResolution), &press);
            }
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            pressed = true;
            press.printed = true;
        } else if (--press.left == 0) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            pressed = true;
        }
    }
    g_list_free(windows);
    press.done = pressed;
    return pressed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

/// Prints through GTK's print dialog on its file printer into `pdf`, as a
/// user who picks that printer and presses Print; at `resolution` dots per
/// inch when it is not 0, otherwise at the printer's own.
bool PrintToPdf(BarcodePrintout& printout, const std::string& pdf, wxPaperSize paper,
                int resolution = 0) {
    wxPrintData data;
    data.SetPrinterName("Print to File");
    data.SetPaperId(paper);
    data.SetOrientation(wxPORTRAIT);
    auto* native = wxDynamicCast(data.GetNativeData(), wxGtkPrintNativeData);
    EXPECT_NE(native, nullptr);
    if (native == nullptr) {
        return false;
    }
    const std::string uri = "file://" + pdf;
    gtk_print_settings_set(native->GetPrintConfig(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
    gtk_print_settings_set(native->GetPrintConfig(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    wxPrintDialogData dialogData(data);
    wxPrinter printer(&dialogData);
    Press press;
    // The printer's copies of the print data share this native data, and
    // with it the print operation the dialog runs.
    press.native = native;
    press.resolution = resolution;
    const guint timer = g_timeout_add(50, PressPrint, &press);
    const bool printed = printer.Print(nullptr, &printout, true);
    if (!press.done) {
        g_source_remove(timer);
    }
    EXPECT_TRUE(press.printed) << "the dialog never offered the file printer";
    return printed;
}

std::string PdfInfo(const std::string& pdf, const std::string& field) {
    const std::string out = testsupport::Run("pdfinfo " + Quote(pdf) + " 2>/dev/null").out;
    const std::size_t at = out.find(field + ":");
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = out.find_first_not_of(' ', at + field.size() + 1);
    return out.substr(start, out.find('\n', start) - start);
}

/// The sheet in inches and GTK's own default margins for that paper, the
/// printable area that the page should be centred on.
struct Sheet {
    double width, height;
    double left, right, top, bottom;
};

Sheet DefaultSheet(const char* gtkPaperName) {
    GtkPaperSize* size = gtk_paper_size_new(gtkPaperName);
    const Sheet sheet{gtk_paper_size_get_width(size, GTK_UNIT_INCH),
                      gtk_paper_size_get_height(size, GTK_UNIT_INCH),
                      gtk_paper_size_get_default_left_margin(size, GTK_UNIT_INCH),
                      gtk_paper_size_get_default_right_margin(size, GTK_UNIT_INCH),
                      gtk_paper_size_get_default_top_margin(size, GTK_UNIT_INCH),
                      gtk_paper_size_get_default_bottom_margin(size, GTK_UNIT_INCH)};
    gtk_paper_size_free(size);
    return sheet;
}

/// One word of `pdftotext -bbox`, in points from the sheet's top left corner.
struct Word {
    std::string text;
    double left, top, right, bottom;
};

std::vector<Word> PdfWords(const std::string& pdf) {
    const std::string out = testsupport::Run("pdftotext -bbox " + Quote(pdf) + " -").out;
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
        "yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<Word> words;
    for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it) {
        const std::smatch& m = *it;
        words.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    return words;
}

/// The printout, noting the resolution the printer gave it.
class ResolutionNotingPrintout : public BarcodePrintout {
public:
    using BarcodePrintout::BarcodePrintout;
    bool OnPrintPage(int page) override {
        GetPPIPrinter(&ppiX, &ppiY);
        return BarcodePrintout::OnPrintPage(page);
    }
    int ppiX = 0;
    int ppiY = 0;
};

class BarcodePrintFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pdfinfo", "pdftoppm", "pdffonts", "pdftotext", "zbarimg"}) {
            ASSERT_TRUE(testsupport::HaveProgram(tool)) << tool << " (poppler-utils, zbar-tools)";
        }
        // Only the file printer: the others wait for print servers this
        // machine need not have.
        g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
        wxConfigBase::Get()->DeleteAll();
    }
    void TearDown() override { wxConfigBase::Get()->DeleteAll(); }

    testsupport::TempDir m_dir;
};

TEST_F(BarcodePrintFileTest, AllPagesIsOnePageAtThePrintSizeCentredOnThePrintableArea) {
    const struct {
        const char* name;
        std::string password;
        const char* caption;
        const char* printSize;
        wxPaperSize paper;
        const char* gtkPaper;
        int dpi;     // rendered at
        int symbol;  // modules across, without the quiet zone
    } cases[] = {
        {"half an inch, Letter", "hunter2", "", "5", wxPAPER_LETTER, "na_letter", 600, 21},
        {"8 inches of version 40, A4", kVersion40, "", "80", wxPAPER_A4, "iso_a4", 150, 177},
        {"3 inches of version 40 with a caption, Letter", kVersion40, "Wi-Fi", "30", wxPAPER_LETTER,
         "na_letter", 200, 177},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxConfigBase::Get()->Write(Setting::kPrintSize.key, c.printSize);
        QRCodeEncoder screen;
        ASSERT_TRUE(screen.SetText(c.password));
        const QRCodeEncoder print = testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(screen));
        const std::string pdf = m_dir.File(std::string(c.printSize) + ".pdf");
        testsupport::LogRecorder log;
        BarcodePrintout printout(&print, c.caption);
        const bool printed = PrintToPdf(printout, pdf, c.paper);
        ASSERT_TRUE(printed);
        EXPECT_TRUE(log.Errors().empty());

        ASSERT_EQ(PdfInfo(pdf, "Pages"), "1");
        const Sheet sheet = DefaultSheet(c.gtkPaper);
        const std::string pageSize = PdfInfo(pdf, "Page size");
        double wPts = 0, hPts = 0;
        ASSERT_EQ(std::sscanf(pageSize.c_str(), "%lf x %lf", &wPts, &hPts), 2) << pageSize;
        EXPECT_NEAR(wPts / 72, sheet.width, 0.01);
        EXPECT_NEAR(hPts / 72, sheet.height, 0.01);

        const std::string stem = m_dir.File(std::string("page") + c.printSize);
        ASSERT_EQ(testsupport::Run("pdftoppm -singlefile -gray -png -r " + std::to_string(c.dpi) +
                                   " " + Quote(pdf) + " " + Quote(stem))
                      .exitCode,
                  0);
        EXPECT_EQ(testsupport::DecodeBarcode(stem + ".png"), c.password);
        const std::string png = testsupport::ReadFile(stem + ".png");
        const GrayPixels page = DecodeGray(std::vector<unsigned char>(png.begin(), png.end()));
        ASSERT_GT(page.width, 0u);

        // The dark modules span `symbol` of the symbol + 16 modules of the
        // square, which is n/10 inches on a side: within half a module.
        const double inches = std::atoi(c.printSize) / 10.0;
        const double modules = c.symbol + 16;
        const double module = inches / modules * c.dpi;
        const double ink = inches * c.symbol / modules * c.dpi;
        GrayPixels::Box first, code;
        ASSERT_TRUE(page.DarkBox(0, page.height, &first));
        ASSERT_TRUE(page.DarkBox(first.top, first.top + std::lround(ink + module / 2), &code));
        EXPECT_NEAR(code.right - code.left, ink, module / 2);
        EXPECT_NEAR(code.bottom - code.top, ink, module / 2);

        // Centred across and, without a caption, down the printable area,
        // which on Letter and A4 is not the middle of the sheet; a square
        // wider than that area starts at its edge.
        const double areaW = sheet.width - sheet.left - sheet.right;
        const double areaH = sheet.height - sheet.top - sheet.bottom;
        const double areaX = (sheet.left + std::max(areaW, inches) / 2) * c.dpi;
        const double areaY = (sheet.top + std::max(areaH, inches) / 2) * c.dpi;
        EXPECT_NEAR((code.left + code.right) / 2.0, areaX, 2);
        if (std::string(c.caption).empty()) {
            ASSERT_GT(std::abs(areaY - sheet.height * c.dpi / 2), 4);
            EXPECT_NEAR((code.top + code.bottom) / 2.0, areaY, 2);
            GrayPixels::Box below;
            EXPECT_FALSE(page.DarkBox(code.bottom + 1, page.height, &below));
        } else {
            // The caption under the quiet zone, in the caption font.
            GrayPixels::Box text;
            ASSERT_TRUE(page.DarkBox(code.bottom + std::lround(module * 4), page.height, &text));
            EXPECT_GT(text.top, code.bottom + module * 8 - 2);
            EXPECT_NEAR((text.left + text.right) / 2.0, areaX, module);
            EXPECT_NE(testsupport::Run("pdffonts " + Quote(pdf)).out.find("Inconsolata"),
                      std::string::npos);
        }
    }
}

TEST_F(BarcodePrintFileTest, TheCaptionMeasuresItsPointSizeOnPaperAtEveryResolution) {
    QRCodeEncoder screen;
    ASSERT_TRUE(screen.SetText("hello"));
    const QRCodeEncoder print = testsupport::ValueOf(BarcodePrintout::MakePrintEncoder(screen));
    const Sheet sheet = DefaultSheet("iso_a4");
    const double areaX = (sheet.left + (sheet.width - sheet.left - sheet.right) / 2) * 72;
    // 0: the file printer's own resolution.
    for (const int resolution : {0, 72, 600, 1200, 2400}) {
        for (const int points : {8, 12, 24}) {
            SCOPED_TRACE(testing::Message() << points << " pt at " << resolution << " dpi");
            wxConfigBase::Get()->Write(Setting::kPrintPointSize.key, points);
            const std::string pdf =
                m_dir.File(std::to_string(resolution) + "-" + std::to_string(points) + ".pdf");
            testsupport::LogRecorder log;
            ResolutionNotingPrintout printout(&print, "Front door");
            ASSERT_TRUE(PrintToPdf(printout, pdf, wxPAPER_A4, resolution));
            EXPECT_TRUE(log.Errors().empty());
            if (resolution != 0) {
                EXPECT_EQ(printout.ppiY, resolution);
            }

            const std::vector<Word> words = PdfWords(pdf);
            ASSERT_EQ(words.size(), 2u);
            const Word& front = words[0];
            const Word& door = words[1];
            ASSERT_EQ(front.text, "Front");
            ASSERT_EQ(door.text, "door");
            EXPECT_NEAR(front.bottom - front.top, points, points * 0.1);
            EXPECT_NEAR(door.bottom - door.top, points, points * 0.1);
            // Centred under the barcode, which is centred across the area.
            EXPECT_NEAR((front.left + door.right) / 2, areaX, 1.5);
            EXPECT_GT(front.top, sheet.height * 72 / 2);
        }
    }
}

TEST_F(BarcodePrintFileTest, APageThatCannotBeDrawnCancelsTheJob) {
    const QRCodeEncoder none;
    const std::string pdf = m_dir.File("blank.pdf");
    testsupport::LogRecorder log;
    BarcodePrintout printout(&none, "Wi-Fi");
    PrintToPdf(printout, pdf, wxPAPER_A4);
    const std::vector<wxString> errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].StartsWith("Unable to print the barcode:\n")) << errors[0];
    // No blank sheet: the job is dropped, so no page reaches the file.
    EXPECT_NE(PdfInfo(pdf, "Pages"), "1");
}

}  // namespace
