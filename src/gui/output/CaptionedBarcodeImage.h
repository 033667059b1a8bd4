#pragma once

#include <string>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

class QRCodeEncoder;

/// Logs, as a warning, that a caption is left out for want of its font.
void LogCaptionFontMissing();

/// The barcode as it leaves the program through the clipboard and export:
/// the encoder's image scaled into `scaleTo` in whole modules (the largest
/// module size that fits, at least one pixel; wxDefaultSize keeps its size),
/// with `caption` under it in the font at `fontPath`, its recorded resolution
/// scaled so that a module keeps its printed size. Without a caption or a
/// font it is exactly the encoder's image, unscaled; a caption without a
/// font is logged as a warning. Not OK when the encoder has no image or
/// ImageMagick fails; a failure of ImageMagick is logged as an error.
wxImage BuildCaptionedBarcodeImage(const QRCodeEncoder& encoder, const wxString& caption,
                                   const std::string& fontPath, const wxSize& scaleTo);
