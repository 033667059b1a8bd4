/*
 * Turns toolkit images into forms a test can check: grey pixels in memory, or the text of a
 * barcode decoded from a temporary PNG.
 */
#include "support/WxPixels.h"

#include "support/BarcodeWitness.h"
#include "support/TestSupport.h"

GrayPixels ToGray(const wxImage& image) {
    GrayPixels gray;
    gray.width = static_cast<std::uint32_t>(image.GetWidth());
    gray.height = static_cast<std::uint32_t>(image.GetHeight());
    const unsigned char* rgb = image.GetData();
    gray.pixels.resize(std::size_t{gray.width} * gray.height);
    for (std::size_t i = 0; i < gray.pixels.size(); ++i) {
        // Pixels are three bytes each, so pixel 2 takes its red from byte 6.
        gray.pixels[i] = rgb[3 * i];
    }
    return gray;
}

std::string ScanImage(const wxImage& image) {
    testsupport::TempDir dir;
    const std::string path = dir.File("scan.png");
    if (!image.SaveFile(path, wxBITMAP_TYPE_PNG)) {
        return std::string();
    }
    // The decoder reads the file by path, so dir has to outlive this call.
    return testsupport::DecodeBarcode(path);
}
