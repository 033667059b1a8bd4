#pragma once

#include <string>

#include <wx/gdicmn.h>
#include <wx/print.h>
#include <wx/string.h>

#include "core/barcode/QRCodeEncoder.h"
#include "core/output/FindFontFile.h"
#include "core/output/OutputDefaults.h"
#include "core/util/Result.h"

class wxDC;

/// Prints the barcode on one page: n/10 inches on a side (Preferences/
/// PrintSize), drawn as filled modules on the printer's own grid, centred
/// on the printable area, with the caption under it.
class BarcodePrintout : public wxPrintout {
public:
    /// `encoder` is not owned; it must outlive the printout. It is read as
    /// one pixel a module (MakePrintEncoder), quiet zone included. The
    /// caption is drawn in the font at `fontPath`; without one it is left
    /// out and a warning says so.
    BarcodePrintout(const QRCodeEncoder* encoder, const wxString& caption,
                    std::string fontPath = FindFontFile(OutputDefaults::kCaptionFont));
    ~BarcodePrintout() override;

    BarcodePrintout(const BarcodePrintout&) = delete;
    BarcodePrintout& operator=(const BarcodePrintout&) = delete;

    /// One page, whatever range the print dialog offers or the user picks.
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override { return page == 1; }

    /// Draws page 1; false for any other page. A page that cannot be drawn
    /// is reported and its print job cancelled, so no blank sheet goes out.
    bool OnPrintPage(int page) override;

    /// A copy of `source` at one pixel a module with the stored quiet zone
    /// (held to its range): the grid of modules the page draws. Fails, with
    /// the encoder's reason, when `source` holds no input or cannot be drawn so.
    static Result<QRCodeEncoder> MakePrintEncoder(const QRCodeEncoder& source);

    /// The stored print size, in tenths of an inch, held to its range: the
    /// side of the printed square, quiet zone included.
    static int PrintSize();
    /// Modules across the printed square of `print`, a MakePrintEncoder copy.
    static int ModulesAcross(const QRCodeEncoder& print);

    /// The part of the page the printer can mark, in device pixels of the
    /// printout's device context.
    wxRect PrintableArea() const;

private:
    Status DrawPage(wxDC& dc);
    /// Stops the platform's print job when it has one to stop.
    void CancelJob();

    const QRCodeEncoder* encoder;
    wxString caption;
    std::string fontPath;
};
