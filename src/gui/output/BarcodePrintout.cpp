#include "gui/output/BarcodePrintout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/config.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "core/output/CaptionedImage.h"
#include "core/output/FindFontFile.h"
#include "core/output/OutputDefaults.h"
#include "core/output/PrintSourceSize.h"
#include "core/settings/PrintSettingRanges.h"
#include "core/settings/SettingsKeys.h"
#include "gui/output/FailureText.h"

namespace {

int ReadSetting(const char* key, int fallback, const PrintSettingRange& range) {
    return range.Clamp(wxConfigBase::Get()->ReadLong(key, fallback));
}

}  // namespace

BarcodePrintout::BarcodePrintout(const QRCodeEncoder* encoder, const wxString& caption)
    : wxPrintout("QRCode Printout"), encoder(encoder), caption(caption) {}

BarcodePrintout::~BarcodePrintout() = default;

QRCodeEncoder BarcodePrintout::MakePrintEncoder(const QRCodeEncoder& source) {
    QRCodeEncoder copy(source);
    // Margin and resolution first, while the copy still has the screen's
    // small modules: each setter renders, and only the last render is big.
    // A failure leaves the copy without an image, which the caller checks.
    copy.SetMargin(ReadSetting(SettingsKeys::kPrintBarcodeMarginDots,
                               SettingsKeys::kDefaultPrintBarcodeMarginDots,
                               PrintSettingRanges::kMarginDots))
        .IgnoreError();
    copy.SetDpi(ReadSetting(SettingsKeys::kPrintBarcodeDPI, SettingsKeys::kDefaultPrintBarcodeDPI,
                            PrintSettingRanges::kDpi))
        .IgnoreError();
    // Never rendered larger than ImageMagick can then hold; the page may
    // still ask for finer modules once the printer's resolution is known.
    copy.SetModuleSize(FitPrintModuleSize(ModulesAcross(copy), WantedModuleSize(), 0,
                                          CaptionedImage::MaxImageSide()))
        .IgnoreError();
    return copy;
}

int BarcodePrintout::WantedModuleSize() {
    return ReadSetting(SettingsKeys::kPrintPixelsPerBarcodeDot,
                       SettingsKeys::kDefaultPrintPixelsPerBarcodeDot,
                       PrintSettingRanges::kPixelsPerDot);
}

std::uint32_t BarcodePrintout::ModulesAcross(const QRCodeEncoder& encoder) {
    std::uint32_t side = 0;
    std::uint32_t unused = 0;
    if (encoder.GetModuleSize() < 1 ||
        !ReadPngSize(encoder.GetPngData(), encoder.GetPngLength(), &side, &unused)) {
        return 0;
    }
    // Every module is moduleSize pixels wide, the quiet zone included.
    return side / static_cast<std::uint32_t>(encoder.GetModuleSize());
}

bool BarcodePrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (page > 1 || encoder == nullptr || !encoder->HasImage() || dc == nullptr) {
        return false;
    }
    int ppiX = 0;
    int ppiY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    int dcW = 0;
    int dcH = 0;
    dc->GetSize(&dcW, &dcH);

    const int size = ReadSetting(SettingsKeys::kPrintSize, SettingsKeys::kDefaultPrintSize,
                                 PrintSettingRanges::kSize);
    const double inches = size / 10.0;
    const auto tw = static_cast<int>(std::floor(inches * ppiX));
    const auto th = static_cast<int>(std::floor(ppiY * inches));
    if (tw < 1 || th < 1) {
        return false;
    }
    const int pointSize =
        ReadSetting(SettingsKeys::kPrintPointSize, SettingsKeys::kDefaultPrintPointSize,
                    PrintSettingRanges::kPointSize);

    // The module size the print copy was rendered at may be too coarse for
    // this printer (it was capped before the printer was known) or too big
    // for ImageMagick: render again when the fitted size differs.
    const unsigned char* png = encoder->GetPngData();
    std::size_t pngLength = encoder->GetPngLength();
    std::optional<QRCodeEncoder> fitted;
    const std::uint32_t modules = ModulesAcross(*encoder);
    if (modules > 0) {
        const int moduleSize = FitPrintModuleSize(modules, WantedModuleSize(),
                                                  static_cast<std::uint32_t>(std::min(tw, th)),
                                                  CaptionedImage::MaxImageSide());
        if (moduleSize != encoder->GetModuleSize()) {
            fitted.emplace(*encoder);
            if (fitted->SetModuleSize(moduleSize)) {
                png = fitted->GetPngData();
                pngLength = fitted->GetPngLength();
            }
        }
    }

    CaptionedImage::Options options;
    options.scaleWidth = static_cast<std::size_t>(tw);
    options.scaleHeight = static_cast<std::size_t>(th);
    options.densityX = static_cast<std::size_t>(ppiX);
    options.densityY = static_cast<std::size_t>(ppiY);
    options.format = "PPM";  // decoded again below, never kept
    if (!caption.empty()) {
        options.caption = caption.utf8_string();
        options.fontPath = FindFontFile(OutputDefaults::kCaptionFont);
        // ImageMagick draws text at 72 dpi: whole printer pixels per point.
        options.pointSize = (ppiY / 72) * pointSize;
    }
    const Result<std::vector<unsigned char>> composed =
        CaptionedImage::Compose(png, pngLength, options);
    if (!composed) {
        wxLogError("%s", FailureText(_("Unable to print the barcode."), composed.Reason()));
        return false;
    }
    wxMemoryInputStream stream(composed.Value().data(), composed.Value().size());
    const wxImage image(stream, wxBITMAP_TYPE_ANY);
    if (!image.IsOk()) {
        return false;
    }
    const wxBitmap bitmap(image);
    const int w = bitmap.GetWidth();
    const int h = bitmap.GetHeight();
    const int x = dcW > w ? (dcW - w) / 2 : 0;
    const int y = dcH > h ? (dcH - h) / 2 : 0;
    dc->DrawBitmap(bitmap, x, y, false);
    return true;
}
