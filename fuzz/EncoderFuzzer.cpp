// The QR code encoder with any input bytes, as text or as binary data, and
// rendering settings anywhere in the ranges the window, its printout and
// quorell-cli can reach: margin 0 to 64 modules, 1 to 255 pixels a module,
// 1 to 1000000 dpi, either compression.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/barcode/PackedImage.h"
#include "core/barcode/QRCodeEncoder.h"
#include "fuzz/FuzzCheck.h"

namespace {

// The most a version 40 symbol holds in byte mode at level L.
constexpr std::size_t kCapacity = 2953;
// Larger images only repeat the same rows more often: their time grows, not
// the code they run.
constexpr std::uint32_t kMaxSide = 512;
constexpr std::size_t kHeader = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) {
        return 0;
    }
    const bool binary = (data[0] & 1) != 0;
    const PngCompression compression =
        (data[0] & 2) != 0 ? PngCompression::Size : PngCompression::Speed;
    const int margin = data[1] % 65;
    const int wantedModuleSize = 1 + data[2] % 255;
    std::uint32_t dpiBits = 0;
    std::memcpy(&dpiBits, data + 3, 3);
    const int dpi = 1 + static_cast<int>(dpiBits % 1000000);
    const std::uint8_t* payload = data + kHeader;
    const std::size_t length = size - kHeader;

    QRCodeEncoder::Rendering rendering;
    rendering.margin = margin;
    rendering.dpi = dpi;
    rendering.compression = compression;
    rendering.moduleSize = 1;
    QRCodeEncoder encoder;
    Status made = Status::Ok();
    std::size_t encoded = length;
    if (binary) {
        made = encoder.Encode(payload, static_cast<std::uint32_t>(length), rendering);
        const unsigned char* held = nullptr;
        std::uint32_t heldLength = 0;
        FUZZ_CHECK(encoder.GetBinaryData(&held, &heldLength));
        FUZZ_CHECK(heldLength == length);
        FUZZ_CHECK(length == 0 || std::memcmp(held, payload, length) == 0);
    } else {
        const std::string text(reinterpret_cast<const char*>(payload), length);
        made = encoder.Encode(text, rendering);
        encoded = std::min(length, text.find('\0'));
    }
    FUZZ_CHECK(made.IsOk() == encoder.HasImage());
    FUZZ_CHECK(made.IsOk() == (encoder.GetPngData() != nullptr));
    FUZZ_CHECK(made.IsOk() == made.Reason().empty());
    if (encoded == 0) {
        FUZZ_CHECK(!made);
    } else if (encoded <= kCapacity) {
        FUZZ_CHECK(made);
    }
    if (!made) {
        FUZZ_CHECK(encoder.GetPngLength() == 0);
        return 0;
    }

    // The display's own decoder reads what the writer wrote: at one pixel a
    // module, a square of the symbol and its quiet zone.
    PackedImage image;
    FUZZ_CHECK(image.DecodePng(encoder.GetPngData(), encoder.GetPngLength()));
    const auto modules = static_cast<std::uint32_t>(image.GetWidth());
    FUZZ_CHECK(image.GetHeight() == image.GetWidth() && modules >= 21 + 2 * std::uint32_t(margin));
    const int moduleSize = static_cast<int>(
        std::clamp<std::uint32_t>(kMaxSide / modules, 1, std::uint32_t(wantedModuleSize)));
    rendering.moduleSize = moduleSize;
    FUZZ_CHECK(encoder.SetRendering(rendering));
    FUZZ_CHECK(encoder.GetDpi() == dpi);

    // Whole modules, a white quiet zone, the finder pattern's dark corner.
    FUZZ_CHECK(image.DecodePng(encoder.GetPngData(), encoder.GetPngLength()));
    const int side = static_cast<int>(modules) * moduleSize;
    FUZZ_CHECK(image.GetWidth() == side && image.GetHeight() == side);
    const int quiet = margin * moduleSize;
    if (quiet > 0) {
        FUZZ_CHECK(image.IsWhite(0, 0) && image.IsWhite(side - 1, side - 1));
        FUZZ_CHECK(image.IsWhite(quiet - 1, quiet));
    }
    FUZZ_CHECK(!image.IsWhite(quiet, quiet));
    FUZZ_CHECK(!image.IsWhite(quiet + moduleSize - 1, quiet + moduleSize - 1));
    return 0;
}
