/*
 * Puts a memory bitmap in place of the platform's printer. Once the factory is installed, a
 * wxPrinter gets its implementation from it, and a Print call runs the printout's callbacks in
 * order and appends a PrintJob to one process-wide list. Resolution and page size come from a
 * single shared SimulatedPrinter, read when a job starts, so a test changes it before printing.
 * Both shared objects keep their contents until somebody resets them.
 */
#include "gui/SimulatedPrinting.h"

#include <cmath>

#include <wx/dcmemory.h>
#include <wx/print.h>

namespace guitest {

namespace {

class MemoryPrinter : public wxPrinterBase {
public:
    explicit MemoryPrinter(wxPrintDialogData* data) : wxPrinterBase(data) {}

    bool Setup(wxWindow*) override { return false; }
    wxDC* PrintDialog(wxWindow*) override { return nullptr; }

    bool Print(wxWindow* parent, wxPrintout* printout, bool prompt) override {
        PrintJob job;
        job.parent = parent;
        job.prompt = prompt;
        job.title = printout->GetTitle();
        const SimulatedPrinter& printer = Printer();
        const int w = printer.page.x;
        const int h = printer.page.y;
        wxBitmap bitmap(w, h, 24);
        {
            // The inner scope destroys the DC before the bitmap is converted to an image, because
            // a bitmap should not be read while a DC still has it selected.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            printout->SetDC(&dc);
            printout->SetPPIScreen(96, 96);
            printout->SetPPIPrinter(printer.ppiX, printer.ppiY);
            printout->SetPageSizePixels(w, h);
            printout->SetPaperRectPixels(wxRect(0, 0, w, h));
            // Pixels to millimetres through inches: 900 pixels at 300 ppi are 3 inches, 76.2 mm,
            // which rounds to 76.
            printout->SetPageSizeMM(std::lround(w * 25.4 / printer.ppiX),
                                    std::lround(h * 25.4 / printer.ppiY));
            printout->OnPreparePrinting();
            int minPage = 0, maxPage = 0, from = 0, to = 0;
            printout->GetPageInfo(&minPage, &maxPage, &from, &to);
            printout->OnBeginPrinting();
            if (printout->OnBeginDocument(from, to)) {
                for (int page = from; page <= to && printout->HasPage(page); ++page) {
                    job.pagesPrinted += printout->OnPrintPage(page) ? 1 : 0;
                }
                printout->OnEndDocument();
            }
            printout->OnEndPrinting();
            printout->SetDC(nullptr);
        }
        job.page = bitmap.ConvertToImage();
        // As if the user had asked for more copies in the print dialog.
        m_printDialogData.SetNoCopies(m_printDialogData.GetNoCopies() + 2);
        // The job is recorded even when no page printed; only the return value then reports
        // failure.
        PrintJobs().push_back(job);
        return job.pagesPrinted > 0;
    }
};

class MemoryPrintFactory : public wxNativePrintFactory {
public:
    wxPrinterBase* CreatePrinter(wxPrintDialogData* data) override {
        return new MemoryPrinter(data);  // owned by the wxPrinter that asks
    }
};

}  // namespace

void InstallSimulatedPrinting() {
    wxPrintFactory::SetPrintFactory(new MemoryPrintFactory);  // owned by the toolkit
}

SimulatedPrinter& Printer() {
    static SimulatedPrinter printer;
    return printer;
}

std::vector<PrintJob>& PrintJobs() {
    static std::vector<PrintJob> jobs;
    return jobs;
}

}  // namespace guitest
