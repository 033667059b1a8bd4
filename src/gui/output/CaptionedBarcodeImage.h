#pragma once

#include <string>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

class QRCodeEncoder;

/// The barcode as it leaves the program through the clipboard and export:
/// the encoder's image scaled into `scaleTo` (the aspect ratio kept;
/// wxDefaultSize keeps its size), with `caption` under it in the font at
/// `fontPath`. Without a caption or a font it is exactly the encoder's image,
/// unscaled. Not OK when the encoder has no image or ImageMagick fails; a
/// failure of ImageMagick is logged as an error.
wxImage BuildCaptionedBarcodeImage(const QRCodeEncoder& encoder, const wxString& caption,
                                   const std::string& fontPath, const wxSize& scaleTo);
