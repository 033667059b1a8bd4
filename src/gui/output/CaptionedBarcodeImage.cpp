#include "gui/output/CaptionedBarcodeImage.h"

#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>

#include "core/barcode/QRCodeEncoder.h"
#include "core/output/CaptionedImage.h"
#include "core/output/OutputDefaults.h"
#include "gui/output/FailureText.h"

namespace {

wxImage Decode(const unsigned char* png, std::size_t length) {
    wxMemoryInputStream stream(png, length);
    return wxImage(stream, wxBITMAP_TYPE_ANY);
}

}  // namespace

wxImage BuildCaptionedBarcodeImage(const QRCodeEncoder& encoder, const wxString& caption,
                                   const std::string& fontPath, const wxSize& scaleTo) {
    if (!encoder.HasImage()) {
        return wxImage();
    }
    if (caption.empty() || fontPath.empty()) {
        return Decode(encoder.GetPngData(), encoder.GetPngLength());
    }

    CaptionedImage::Options options;
    if (scaleTo.x > 0 && scaleTo.y > 0) {
        options.scaleWidth = static_cast<std::size_t>(scaleTo.x);
        options.scaleHeight = static_cast<std::size_t>(scaleTo.y);
    }
    const auto dpi = static_cast<std::size_t>(std::max(encoder.GetDpi(), 1));
    options.densityX = dpi;
    options.densityY = dpi;
    // UTF-8 whatever the locale: a locale conversion garbles other scripts.
    options.caption = caption.utf8_string();
    options.fontPath = fontPath;
    options.pointSize = OutputDefaults::kCaptionPointSize;

    const Result<std::vector<unsigned char>> png =
        CaptionedImage::Compose(encoder.GetPngData(), encoder.GetPngLength(), options);
    if (!png) {
        wxLogError("%s", FailureText(_("Unable to add the caption to the barcode."), png.Reason()));
        return wxImage();
    }
    return Decode(png.Value().data(), png.Value().size());
}
