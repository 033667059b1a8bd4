#pragma once

#include <wx/image.h>
#include <wx/string.h>

class QRCodeEncoder;

/// Writes an export the user asked for: `image` as a PNG at `path`, then,
/// when `dumpCms` is set and the barcode `encoder` holds carries an
/// envelope, that envelope into `dumpDirectory` (CmsDump). A failure of
/// either goes to the log; the dump is tried also when the PNG failed.
void SaveBarcodeExport(const wxImage& image, const wxString& path, const QRCodeEncoder& encoder,
                       bool dumpCms, const wxString& dumpDirectory);
