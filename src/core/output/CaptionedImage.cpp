#include "core/output/CaptionedImage.h"

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

struct DrawInfoDeleter {
    void operator()(MagickCore::DrawInfo* info) const { MagickCore::DestroyDrawInfo(info); }
};
using DrawInfoPtr = std::unique_ptr<MagickCore::DrawInfo, DrawInfoDeleter>;

[[noreturn]] void ThrowCoreError(const MagickCore::ExceptionInfo& exception, const char* what) {
    std::string message = what;
    if (exception.reason != nullptr) {
        message += std::string(": ") + exception.reason;
    }
    if (exception.description != nullptr) {
        message += std::string(" (") + exception.description + ")";
    }
    throw std::runtime_error(message);
}

void AddCaption(Magick::Image& image, const CaptionedImage::Options& options) {
    // The text goes through MagickCore with a draw record of our own:
    // Magick++'s fontTypeMetrics leaves the record pointing into the
    // caller's string when it throws, and the image then frees that string.
    DrawInfoPtr draw(MagickCore::AcquireDrawInfo());
    if (!draw) {
        throw std::bad_alloc();
    }
    MagickCore::CloneString(&draw->font, options.fontPath.c_str());
    MagickCore::CloneString(&draw->encoding, "UTF-8");
    MagickCore::CloneString(&draw->text, options.caption.c_str());
    draw->pointsize = options.pointSize;

    image.modifyImage();
    MagickCore::TypeMetric metrics{};
    if (!MagickCore::GetTypeMetrics(image.image(), draw.get(), &metrics)) {
        ThrowCoreError(image.image()->exception, "cannot measure the caption");
    }

    // Grow the canvas under the barcode (and to both sides for a wide
    // caption); the barcode keeps its pixels, at the top and centred.
    const std::size_t w = image.columns();
    const std::size_t h = image.rows();
    const auto nh = static_cast<std::size_t>(metrics.height + static_cast<double>(h) +
                                             CaptionedImage::kTextPadding);
    const std::size_t nw =
        metrics.width > static_cast<double>(w)
            ? static_cast<std::size_t>(metrics.width + CaptionedImage::kTextPadding)
            : w;
    const auto x = nw == w ? 0 : -static_cast<::ssize_t>((nw - w) / 2);
    image.backgroundColor(Magick::Color("white"));
    image.extent(Magick::Geometry(nw, nh, x, 0));

    image.modifyImage();
    draw->gravity = MagickCore::SouthGravity;
    if (!MagickCore::AnnotateImage(image.image(), draw.get())) {
        ThrowCoreError(image.image()->exception, "cannot draw the caption");
    }
}

}  // namespace

Result<std::vector<unsigned char>> CaptionedImage::Compose(const unsigned char* png,
                                                           std::size_t length,
                                                           const Options& options) {
    try {
        Magick::Image image;
        // Warnings (an unknown chunk, say) are no reason to fail.
        image.quiet(true);
        image.magick("PNG");
        image.read(Magick::Blob(png, length));
        if (options.scaleWidth > 0 && options.scaleHeight > 0) {
            image.scale(Magick::Geometry(options.scaleWidth, options.scaleHeight));
        }
        image.resolutionUnits(Magick::PixelsPerInchResolution);
        image.density(Magick::Geometry(options.densityX, options.densityY));
        if (!options.caption.empty() && !options.fontPath.empty()) {
            AddCaption(image, options);
        }
        Magick::Blob blob;
        image.magick(options.format);
        image.write(&blob);
        const auto* bytes = static_cast<const unsigned char*>(blob.data());
        return std::vector<unsigned char>(bytes, bytes + blob.length());
    } catch (const std::exception& e) {
        // Magick::Exception included.
        return Result<std::vector<unsigned char>>::Failure(e.what());
    }
}

std::uint32_t CaptionedImage::MaxImageSide() {
    // Reading a 1-bit PNG holds a direct-class and a palette pixel cache at
    // the same moment; beyond the memory limit ImageMagick spills to temporary
    // files, slowly, and soon refuses. The source takes at most half of the
    // limit: scaling and captioning need their own images beside it.
    constexpr std::uint64_t kBytesPerPixel =
        2 * sizeof(MagickCore::PixelPacket) + sizeof(MagickCore::IndexPacket);
    const std::uint64_t pixels = std::min<std::uint64_t>(
        Magick::ResourceLimits::memory() / 2 / kBytesPerPixel, Magick::ResourceLimits::area());
    auto side = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::sqrt(static_cast<double>(pixels))), UINT32_MAX);
    while (side * side > pixels) {
        --side;
    }
    side = std::min<std::uint64_t>(
        {side, Magick::ResourceLimits::width(), Magick::ResourceLimits::height()});
    return static_cast<std::uint32_t>(side);
}
