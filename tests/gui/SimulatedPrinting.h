#pragma once

#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

class wxWindow;

namespace guitest {

/// One call of wxPrinter::Print as the simulated printer saw it.
struct PrintJob {
    wxWindow* parent = nullptr;
    bool prompt = false;
    wxString title;
    int pagesPrinted = 0;
    /// Page 1 as printed: a white page with what the printout drew.
    wxImage page;
};

/// The printer the simulation prints on: its resolution and printable area.
struct SimulatedPrinter {
    int ppiX = 300;
    int ppiY = 300;
    wxSize page{900, 900};
};

/// Replaces the platform's printing for the rest of the process. Its print
/// dialog waits for a printer and would hang the tests; instead every
/// wxPrinter prints at once, without a dialog, into a memory bitmap, calling
/// the printout as the printing framework does.
void InstallSimulatedPrinting();

/// The printer the next jobs print on.
SimulatedPrinter& Printer();

/// Every job printed since the list was last cleared.
std::vector<PrintJob>& PrintJobs();

}  // namespace guitest
