// Printing the largest code at the largest print size (8 inches) with a
// caption: the print copy of the encoder and the page drawn, at the
// printer's resolution, into a PDF through cairo, as GTK's printing draws
// it.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <cairo-pdf.h>
#include <wx/config.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include "core/barcode/QRCodeEncoder.h"
#include "core/settings/Setting.h"
#include "core/util/Result.h"
#include "gui/output/BarcodePrintout.h"

namespace {

// 2953 bytes is the most a version 40 symbol holds in byte mode at level L. The lowercase letter
// keeps the data 8-bit: digits or capitals would pack tighter and give a smaller symbol.
QRCodeEncoder Version40() {
    QRCodeEncoder encoder;
    encoder.SetText(std::string(2953, 'v')).IgnoreError();
    return encoder;
}

// Linux reports ru_maxrss in kilobytes. It is the high-water mark of the whole process and does
// not fall, so a benchmark's figure includes the peaks of those run before it.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

void BM_d_PrintCopy(benchmark::State& state) {
    const QRCodeEncoder screen = Version40();
    for (auto _ : state) {
        const Result<QRCodeEncoder> print = BarcodePrintout::MakePrintEncoder(screen);
        if (!print) {
            // SkipWithError only marks the run as failed; the break keeps Value() from being read
            // on a failed result.
            state.SkipWithError(print.Reason().c_str());
            break;
        }
        benchmark::DoNotOptimize(print.Value().GetPngData());
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_d_PrintCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Arg: the printer's resolution. A Letter sheet, 8.5 x 11 inches, all of
/// it printable.
void BM_d_PrintPage(benchmark::State& state) {
    const int ppi = static_cast<int>(state.range(0));
    wxConfigBase::Get()->Write(Setting::kPrintSize.key, 80);
    const Result<QRCodeEncoder> copy = BarcodePrintout::MakePrintEncoder(Version40());
    if (!copy) {
        state.SkipWithError(copy.Reason().c_str());
        return;
    }
    const QRCodeEncoder& print = copy.Value();
    // The process id keeps simultaneous runs from writing to the same file.
    const std::string pdf = "/tmp/quorell-print-bench-" + std::to_string(getpid()) + ".pdf";
    // Multiplying before halving keeps the half inch in integers: 600 ppi gives 5100 x 6600
    // pixels, while 17 / 2 alone would be 8.
    const int w = ppi * 17 / 2;
    const int h = ppi * 11;
    for (auto _ : state) {
        // The PDF page is measured in points, 72 to the inch: 612 x 792 is the same Letter sheet.
        const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
            cairo_pdf_surface_create(pdf.c_str(), 612, 792));
        {
            // The inner scope destroys the printout, the DC and this context, in that order,
            // before the surface is finished.
            const std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
            // Device pixels, as GTK's printer context scales its points.
            cairo_scale(context.get(), 72.0 / ppi, 72.0 / ppi);
            wxGCDC dc(wxGraphicsContext::CreateFromNative(context.get()));
            BarcodePrintout printout(&print, "Printed caption");
            printout.SetDC(&dc);
            printout.SetPPIScreen(96, 96);
            printout.SetPPIPrinter(ppi, ppi);
            printout.SetPageSizePixels(w, h);
            printout.SetPaperRectPixels(wxRect(0, 0, w, h));
            if (!printout.OnPrintPage(1)) {
                state.SkipWithError("the page was not printed");
            }
            printout.SetDC(nullptr);
        }
        // Finishing writes out the rest of the PDF, so that cost falls within the timed iteration.
        cairo_surface_finish(surface.get());
    }
    unlink(pdf.c_str());
    // The config is shared by the whole process, so the entry is removed for whatever runs next.
    wxConfigBase::Get()->DeleteEntry(Setting::kPrintSize.key);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_d_PrintPage)
    ->Arg(600)
    ->Arg(1200)
    ->Arg(2400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
