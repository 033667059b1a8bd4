// Printing the largest code at the default print settings (64 pixels per
// module, 8 modules of margin, 600 dpi, 1 inch): the print source image and
// the page composed into a 600 dpi memory device context.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "core/barcode/QRCodeEncoder.h"
#include "core/output/OutputDefaults.h"
#include "gui/output/BarcodePrintout.h"

namespace {

constexpr int kPrinterPpi = 600;

QRCodeEncoder Version40() {
    QRCodeEncoder encoder;
    encoder.SetModuleSize(OutputDefaults::kModuleSize).IgnoreError();
    encoder.SetText(std::string(2953, 'v')).IgnoreError();
    return encoder;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_d_PrintSourceImage(benchmark::State& state) {
    const QRCodeEncoder screen = Version40();
    for (auto _ : state) {
        const QRCodeEncoder print = BarcodePrintout::MakePrintEncoder(screen);
        benchmark::DoNotOptimize(print.GetPngData());
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_d_PrintSourceImage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_d_PrintPage(benchmark::State& state) {
    const QRCodeEncoder screen = Version40();
    // A letter page's printable area at 600 dpi.
    const int w = 8 * kPrinterPpi;
    const int h = 10 * kPrinterPpi;
    wxBitmap page(w, h, 24);
    for (auto _ : state) {
        const QRCodeEncoder print = BarcodePrintout::MakePrintEncoder(screen);
        wxMemoryDC dc(page);
        BarcodePrintout printout(&print, "Printed caption");
        printout.SetDC(&dc);
        printout.SetPPIScreen(96, 96);
        printout.SetPPIPrinter(kPrinterPpi, kPrinterPpi);
        printout.SetPageSizePixels(w, h);
        printout.SetPaperRectPixels(wxRect(0, 0, w, h));
        if (!printout.OnPrintPage(1)) {
            state.SkipWithError("the page was not printed");
        }
        dc.SelectObject(wxNullBitmap);
    }
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_d_PrintPage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
