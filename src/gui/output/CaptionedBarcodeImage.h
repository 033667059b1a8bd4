#pragma once

#include <string>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

class QRCodeEncoder;

/// Whether `caption` can be drawn in the font file at `fontPath` (empty:
/// none was found), every character of it. When not, logs as a warning
/// that the caption is left out, and why.
bool CaptionFontUsable(const std::string& fontPath, const wxString& caption);

/// The barcode as it leaves the program through the clipboard and export:
/// the encoder's image scaled into `scaleTo` in whole modules (the largest
/// module size that fits, at least one pixel; wxDefaultSize keeps its size),
/// with `caption` under it in the font at `fontPath`, its recorded resolution
/// scaled so that a module keeps its printed size. Without a caption or a
/// usable font it is exactly the encoder's image, unscaled; a caption without
/// one is logged as a warning (CaptionFontUsable). Not OK when the encoder
/// has no image or ImageMagick fails; a failure of ImageMagick is logged as
/// an error.
wxImage BuildCaptionedBarcodeImage(const QRCodeEncoder& encoder, const wxString& caption,
                                   const std::string& fontPath, const wxSize& scaleTo);
