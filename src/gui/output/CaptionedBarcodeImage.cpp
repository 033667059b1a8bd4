/*
 * Builds the picture of a barcode with its caption underneath, as a wxImage. The encoder's PNG
 * bytes are either decoded as they are or first sent through CaptionedImage, which returns new PNG
 * bytes to decode. CaptionFontUsable picks the route: an unusable font costs the caption but not
 * the barcode, while a failed composition gives an invalid image.
 */
#include "gui/output/CaptionedBarcodeImage.h"

#include <algorithm>
#include <vector>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "core/barcode/QRCodeEncoder.h"
#include "core/output/CaptionedImage.h"
#include "core/output/FontFile.h"
#include "core/output/FontGlyphs.h"
#include "core/output/OutputDefaults.h"
#include "gui/output/FailureText.h"

namespace {

// The stream reads the caller's bytes in place, so they must last until this returns; the image
// holds its own decoded pixels.
wxImage Decode(const unsigned char* png, std::size_t length) {
    wxMemoryInputStream stream(png, length);
    return wxImage(stream, wxBITMAP_TYPE_ANY);
}

}  // namespace

bool CaptionFontUsable(const std::string& fontPath, const wxString& caption) {
    if (fontPath.empty()) {
        wxLogWarning(_("Caption font not found: %s; the caption is left out"),
                     OutputDefaults::kCaptionFont);
        return false;
    }
    // The file is checked as a font before its glyphs are looked up for the caption.
    const Status usable = CheckFontFile(fontPath);
    if (!usable) {
        wxLogWarning(_("Caption font unusable: %s (%s); the caption is left out"),
                     wxString(fontPath.c_str(), *wxConvFileName),
                     wxGetTranslation(wxString::FromUTF8(usable.Reason())));
        return false;
    }
    // ImageMagick and the printout would leave a gap for each of them.
    const std::string undrawable = UndrawableCharacters(fontPath, caption.utf8_string());
    if (!undrawable.empty()) {
        wxLogWarning(_("Caption font cannot draw %s; the caption is left out"),
                     wxString::FromUTF8(undrawable));
        return false;
    }
    return true;
}

wxImage BuildCaptionedBarcodeImage(const QRCodeEncoder& encoder, const wxString& caption,
                                   const std::string& fontPath, const wxSize& scaleTo) {
    // An encoder without an image gives an invalid wxImage and no log entry, so the caller has to
    // test IsOk().
    if (!encoder.HasImage()) {
        return wxImage();
    }
    // The empty caption is tested first, so that a missing font raises no warning when there is
    // nothing to draw.
    if (caption.empty() || !CaptionFontUsable(fontPath, caption)) {
        return Decode(encoder.GetPngData(), encoder.GetPngLength());
    }

    CaptionedImage::Options options;
    // Both sides must be positive: wxDefaultSize is -1 by -1, and cast to std::size_t it would
    // become a huge size.
    if (scaleTo.x > 0 && scaleTo.y > 0) {
        options.scaleWidth = static_cast<std::size_t>(scaleTo.x);
        options.scaleHeight = static_cast<std::size_t>(scaleTo.y);
    }
    // Whole modules, so the copy and the export stay crisp black and white.
    options.moduleSize = encoder.GetModuleSize();
    // A resolution of zero or less is raised to 1.
    options.densityX = options.densityY = std::max(encoder.GetDpi(), 1);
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
    // Decoding finishes before the composed bytes are freed on return.
    return Decode(png.Value().data(), png.Value().size());
}
