#include "gui/output/BarcodePrintout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <wx/brush.h>
#include <wx/config.h>
#include <wx/dc.h>
#include <wx/dcprint.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/pen.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#include <wx/gtk/print.h>
#endif

#include "core/barcode/PackedImage.h"
#include "core/output/FindFontFile.h"
#include "core/output/OutputDefaults.h"
#include "core/output/PngSize.h"
#include "gui/output/CaptionedBarcodeImage.h"
#include "gui/output/DcGraphics.h"
#include "gui/output/FailureText.h"
#include "gui/store/StoredSettings.h"

namespace {

// The family name inside the caption font file.
const char* const kCaptionFace = "Inconsolata";

/// Edge of module `index` of `modules` on a side `side` pixels long: the
/// nearest device pixel, so every edge is within half a pixel of its place
/// and neighbouring modules share their edge.
int ModuleEdge(int index, int modules, int side) {
    const std::int64_t twice = 2 * std::int64_t{index} * side + modules;
    return static_cast<int>(twice / (2 * std::int64_t{modules}));
}

/// The caption font from its file, registered with the toolkit the first
/// time each file is seen; an invalid font without a file.
wxFont CaptionFont(const std::string& path) {
    if (path.empty()) {
        return wxFont();
    }
    static std::set<std::string> registered;
    if (registered.insert(path).second) {
        // Failing that, the family is looked up among the system's fonts.
        wxFont::AddPrivateFont(wxString(path.c_str(), wxConvLibc));
    }
    return wxFont(wxFontInfo(12).FaceName(kCaptionFace));
}

// The toolkit keeps the screen resolution its device contexts size fonts by
// protected; a derived class reaches it without an object of its own.
struct FontScaleAccess : wxDCImpl {
    static double ScreenPixelsPerPoint() { return GetFontPointSizeAdjustment(72.0f); }
};

/// `font` at `points` on paper on a printer of `ppi` dots per inch. Every
/// device context draws a font as many device pixels high as it is on the
/// screen, a printer's too, so the size is given in screen points.
wxFont ScaledCaptionFont(const wxFont& font, int points, int ppi) {
    const double devicePixels = points * ppi / 72.0;
    wxFont sized(font);
    sized.SetFractionalPointSize(std::max(devicePixels, 1.0) /
                                 FontScaleAccess::ScreenPixelsPerPoint());
    return sized;
}

#ifdef __WXGTK__
// The toolkit keeps a GTK printer context's print data protected; a pointer
// to the member, formed in a derived class, reaches it without an object of
// that class.
struct GtkPrinterDCAccess : wxGtkPrinterDCImpl {
    static wxPrintData& PrintData(wxGtkPrinterDCImpl& impl) {
        return (impl.*&GtkPrinterDCAccess::GetPrintData)();
    }
};

/// The GTK print job's data behind a printer device context; null for any
/// other device context. The language's casts: the toolkit's own cast
/// converts before it checks, which is undefined for another kind of DC.
wxGtkPrintNativeData* GtkPrintJob(wxDC* dc) {
    auto* printer = dynamic_cast<wxPrinterDC*>(dc);
    if (printer == nullptr) {
        return nullptr;
    }
    auto* impl = dynamic_cast<wxGtkPrinterDCImpl*>(printer->GetImpl());
    if (impl == nullptr) {
        return nullptr;
    }
    return dynamic_cast<wxGtkPrintNativeData*>(
        GtkPrinterDCAccess::PrintData(*impl).GetNativeData());
}
#endif

}  // namespace

BarcodePrintout::BarcodePrintout(const QRCodeEncoder* encoder, const wxString& caption,
                                 std::string fontPath)
    : wxPrintout("QRCode Printout"),
      encoder(encoder),
      caption(caption),
      fontPath(std::move(fontPath)) {}

BarcodePrintout::~BarcodePrintout() = default;

void BarcodePrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    *minPage = 1;
    *maxPage = 1;
    *pageFrom = 1;
    *pageTo = 1;
}

Result<QRCodeEncoder> BarcodePrintout::MakePrintEncoder(const QRCodeEncoder& source) {
    QRCodeEncoder copy(source);
    QRCodeEncoder::Rendering rendering = source.GetRendering();
    rendering.moduleSize = 1;
    rendering.margin = StoredSettings(wxConfigBase::Get()).PrintBarcodeMarginDots();
    const Status drawn = copy.SetRendering(rendering);
    if (!drawn) {
        return drawn;
    }
    return copy;
}

int BarcodePrintout::PrintSize() {
    return StoredSettings(wxConfigBase::Get()).PrintSize();
}

int BarcodePrintout::ModulesAcross(const QRCodeEncoder& print) {
    // One pixel a module, quiet zone included: the image's width.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!print.HasImage() ||
        !ReadPngSize(print.GetPngData(), print.GetPngLength(), &width, &height)) {
        return 0;
    }
    return static_cast<int>(width);
}

wxRect BarcodePrintout::PrintableArea() const {
    int pageW = 0;
    int pageH = 0;
    GetPageSizePixels(&pageW, &pageH);
#ifdef __WXGTK__
    // GTK puts the origin at the paper's corner and calls the whole sheet
    // the page; the printable area is what its page setup's margins leave.
    wxGtkPrintNativeData* job = GtkPrintJob(GetDC());
    GtkPrintContext* context = job != nullptr ? job->GetPrintContext() : nullptr;
    if (context != nullptr) {
        GtkPageSetup* setup = gtk_print_context_get_page_setup(context);
        int ppiX = 0;
        int ppiY = 0;
        GetPPIPrinter(&ppiX, &ppiY);
        const auto pixels = [](double inches, int ppi) {
            return static_cast<int>(std::lround(inches * ppi));
        };
        const int left = pixels(gtk_page_setup_get_left_margin(setup, GTK_UNIT_INCH), ppiX);
        const int right = pixels(gtk_page_setup_get_right_margin(setup, GTK_UNIT_INCH), ppiX);
        const int top = pixels(gtk_page_setup_get_top_margin(setup, GTK_UNIT_INCH), ppiY);
        const int bottom = pixels(gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_INCH), ppiY);
        return wxRect(left, top, std::max(pageW - left - right, 0),
                      std::max(pageH - top - bottom, 0));
    }
#endif
    // Elsewhere the origin is the printable area's corner and the page is
    // that area; the paper around it may reach into negative coordinates.
    return wxRect(0, 0, pageW, pageH);
}

bool BarcodePrintout::OnPrintPage(int page) {
    if (page != 1) {
        return false;
    }
    wxDC* dc = GetDC();
    const Status drawn =
        dc != nullptr && dc->IsOk()
            ? DrawPage(*dc)
            : Status::Failure(_("The printer gave nothing to draw on.").utf8_string());
    if (drawn) {
        return true;
    }
    wxLogError("%s", FailureText(_("Unable to print the barcode:"), drawn.Reason()));
    CancelJob();
    return false;
}

Status BarcodePrintout::DrawPage(wxDC& dc) {
    PackedImage grid;
    if (encoder == nullptr || !encoder->HasImage() ||
        !grid.DecodePng(encoder->GetPngData(), encoder->GetPngLength())) {
        return Status::Failure(_("There is no barcode to print.").utf8_string());
    }
    int ppiX = 0;
    int ppiY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    if (ppiX < 1 || ppiY < 1) {
        return Status::Failure(_("The printer did not tell its resolution.").utf8_string());
    }
    const int size = PrintSize();
    // As many inches down as across, also where the printer's resolutions
    // differ.
    const int sideX = static_cast<int>(std::floor(size / 10.0 * ppiX));
    const int sideY = static_cast<int>(std::floor(size / 10.0 * ppiY));

    wxCoord textW = 0;
    wxCoord textH = 0;
    const wxFont font =
        !caption.empty() && CaptionFontUsable(fontPath, caption) ? CaptionFont(fontPath) : wxFont();
    if (font.IsOk()) {
        const int pointSize = StoredSettings(wxConfigBase::Get()).PrintPointSize();
        dc.SetFont(ScaledCaptionFont(font, pointSize, ppiY));
        dc.GetTextExtent(caption, &textW, &textH);
    }

    // The barcode with its caption strip under it, centred as one block; a
    // block larger than the printable area starts at its corner.
    const int blockW = textW > sideX ? textW + 4 : sideX;
    const int blockH = font.IsOk() ? sideY + textH + 4 : sideY;
    const wxRect area = PrintableArea();
    const int blockX = area.x + (area.width > blockW ? (area.width - blockW) / 2 : 0);
    const int blockY = area.y + (area.height > blockH ? (area.height - blockH) / 2 : 0);
    const int codeX = blockX + (blockW - sideX) / 2;

    // One filled path of every dark box, on the context the device context
    // draws with. Drawn box by box, a PDF gets one operation each, and
    // cairo's PDF output merges their areas one by one when the page is
    // finished, in time that grows with their square; GTK's printer context
    // also draws a rectangle one pixel short and strokes its outline.
    std::optional<DcGraphics> graphics(std::in_place, dc);
    wxGraphicsContext* gc = graphics->Get();
    if (gc == nullptr) {
        return Status::Failure(_("The printer gave nothing to draw on.").utf8_string());
    }
    const int modules = grid.GetWidth();
    std::vector<PackedImage::Box> boxes;
    grid.DarkBoxes(modules, grid.GetHeight(), boxes);
    wxGraphicsPath path = gc->CreatePath();
    for (const PackedImage::Box& box : boxes) {
        const int left = ModuleEdge(box.x, modules, sideX);
        const int top = ModuleEdge(box.y, modules, sideY);
        path.AddRectangle(codeX + left, blockY + top,
                          ModuleEdge(box.x + box.width, modules, sideX) - left,
                          ModuleEdge(box.y + box.height, modules, sideY) - top);
    }
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(*wxBLACK_BRUSH);
    gc->FillPath(path);
    // The text below goes through the device context again.
    graphics.reset();

    if (font.IsOk()) {
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(caption, blockX + (blockW - textW) / 2, blockY + blockH - textH);
    }
    return Status::Ok();
}

void BarcodePrintout::CancelJob() {
#ifdef __WXGTK__
    // GTK prints whatever the page callback left, blank or not, unless the
    // operation is cancelled; then the job is dropped whole.
    wxGtkPrintNativeData* job = GtkPrintJob(GetDC());
    if (job != nullptr && job->GetPrintJob() != nullptr) {
        gtk_print_operation_cancel(job->GetPrintJob());
    }
#endif
}
