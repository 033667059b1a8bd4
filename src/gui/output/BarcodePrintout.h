#pragma once

#include <cstdint>

#include <wx/print.h>
#include <wx/string.h>

#include "core/barcode/QRCodeEncoder.h"

/// Prints the barcode on one page: n/10 inches on a side (Preferences/
/// PrintSize) at the printer's own resolution, centred on the printable
/// area, with the caption under it.
class BarcodePrintout : public wxPrintout {
public:
    /// `encoder` is not owned; it must outlive the printout.
    BarcodePrintout(const QRCodeEncoder* encoder, const wxString& caption);
    ~BarcodePrintout() override;

    BarcodePrintout(const BarcodePrintout&) = delete;
    BarcodePrintout& operator=(const BarcodePrintout&) = delete;

    /// Draws page 1; false for any other page, without a barcode, or when
    /// the image cannot be made (then logged as an error).
    bool OnPrintPage(int page) override;

    /// A copy of `source` rendered with the print settings from the store
    /// (module size, margin, resolution), each held to its range.
    static QRCodeEncoder MakePrintEncoder(const QRCodeEncoder& source);

private:
    /// Pixels per module from the store, held to its range.
    static int WantedModuleSize();
    /// The symbol's width in modules, quiet zone included; 0 without a symbol.
    static std::uint32_t ModulesAcross(const QRCodeEncoder& encoder);

    const QRCodeEncoder* encoder;
    wxString caption;
};
