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

#include "core/output/FontFile.h"
#include "core/output/PngSize.h"
#include "core/util/Printable.h"

namespace {

// Reading a 1-bit PNG holds a direct-class and a palette pixel cache at the
// same moment. An image takes at most half of the memory limit: scaling and
// captioning need their own images beside it.
constexpr std::uint64_t kBytesPerPixel =
    2 * sizeof(MagickCore::PixelPacket) + sizeof(MagickCore::IndexPacket);

std::uint64_t MaxImagePixels() {
    return std::min<std::uint64_t>(Magick::ResourceLimits::memory() / 2 / kBytesPerPixel,
                                   Magick::ResourceLimits::area());
}

void Require(const Status& status) {
    if (!status) {
        throw std::runtime_error(status.Reason());
    }
}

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

/// A font that cannot be read is only a warning to ImageMagick, which then
/// measures and draws in whatever font it finds instead.
void RefuseSubstituteFont(const MagickCore::ExceptionInfo& exception) {
    if (exception.severity == MagickCore::TypeWarning) {
        ThrowCoreError(exception, "cannot use the caption font");
    }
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
    MagickCore::ClearMagickException(&image.image()->exception);
    MagickCore::TypeMetric metrics{};
    if (!MagickCore::GetTypeMetrics(image.image(), draw.get(), &metrics)) {
        ThrowCoreError(image.image()->exception, "cannot measure the caption");
    }
    RefuseSubstituteFont(image.image()->exception);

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
    // Checked here, or ImageMagick's own refusal of a huge canvas would be
    // "negative or zero image size".
    Require(CaptionedImage::FitsInMemory(nw, nh));
    image.backgroundColor(Magick::Color("white"));
    image.extent(Magick::Geometry(nw, nh, x, 0));

    image.modifyImage();
    draw->gravity = MagickCore::SouthGravity;
    MagickCore::ClearMagickException(&image.image()->exception);
    if (!MagickCore::AnnotateImage(image.image(), draw.get())) {
        ThrowCoreError(image.image()->exception, "cannot draw the caption");
    }
    RefuseSubstituteFont(image.image()->exception);
}

/// Scales the barcode to the largest whole module size that fits the box,
/// by point sampling only: down to one pixel per module, then up, so every
/// pixel keeps a source colour and every module is equally wide. Returns
/// the factor the modules grew by.
double ScaleToWholeModules(Magick::Image& image, const CaptionedImage::Options& options) {
    const auto moduleSize = static_cast<std::size_t>(options.moduleSize);
    const std::size_t w = image.columns();
    const std::size_t h = image.rows();
    if (w % moduleSize != 0 || h % moduleSize != 0) {
        throw std::runtime_error("the barcode is not made of " + std::to_string(moduleSize) +
                                 "-pixel modules");
    }
    const std::size_t modulesX = w / moduleSize;
    const std::size_t modulesY = h / moduleSize;
    // A box smaller than one pixel per module still gets a readable code.
    const std::size_t fitted = std::max<std::size_t>(
        1, std::min(options.scaleWidth / modulesX, options.scaleHeight / modulesY));
    if (fitted == moduleSize) {
        return 1.0;
    }
    Require(CaptionedImage::FitsInMemory(modulesX * fitted, modulesY * fitted));
    for (const std::size_t size : {std::size_t{1}, fitted}) {
        Magick::Geometry geometry(modulesX * size, modulesY * size);
        geometry.aspect(true);
        image.sample(geometry);
    }
    return static_cast<double>(fitted) / static_cast<double>(moduleSize);
}

void SetDensity(Magick::Image& image, double x, double y) {
    image.resolutionUnits(Magick::PixelsPerInchResolution);
    image.density(Magick::Geometry(static_cast<std::size_t>(std::lround(x)),
                                   static_cast<std::size_t>(std::lround(y))));
    // Magick++ takes whole numbers only; a scaled density rarely is one.
    image.modifyImage();
    image.image()->x_resolution = x;
    image.image()->y_resolution = y;
}

}  // namespace

Result<std::vector<unsigned char>> CaptionedImage::Compose(const unsigned char* png,
                                                           std::size_t length,
                                                           const Options& options) {
    try {
        std::uint32_t sourceWidth = 0;
        std::uint32_t sourceHeight = 0;
        if (ReadPngSize(png, length, &sourceWidth, &sourceHeight)) {
            Require(FitsInMemory(sourceWidth, sourceHeight));
        }
        Magick::Image image;
        // Warnings (an unknown chunk, say) are no reason to fail.
        image.quiet(true);
        image.magick("PNG");
        image.read(Magick::Blob(png, length));
        double grown = 1.0;
        if (options.scaleWidth > 0 && options.scaleHeight > 0) {
            if (options.moduleSize > 0) {
                grown = ScaleToWholeModules(image, options);
            } else {
                image.scale(Magick::Geometry(options.scaleWidth, options.scaleHeight));
            }
        }
        SetDensity(image, options.densityX * grown, options.densityY * grown);
        if (!options.caption.empty() && !options.fontPath.empty()) {
            const Status font = CheckFontFile(options.fontPath);
            if (!font) {
                throw std::runtime_error("cannot use the font '" + options.fontPath +
                                         "': " + font.Reason());
            }
            AddCaption(image, options);
        }
        Magick::Blob blob;
        image.magick(options.format);
        image.write(&blob);
        const auto* bytes = static_cast<const unsigned char*>(blob.data());
        return std::vector<unsigned char>(bytes, bytes + blob.length());
    } catch (const std::exception& e) {
        // Magick::Exception included; its message may quote the font's path.
        return Result<std::vector<unsigned char>>::Failure(Printable(e.what()));
    }
}

Status CaptionedImage::FitsInMemory(std::uint64_t width, std::uint64_t height) {
    // Both fit in 32 bits: the product cannot overflow.
    const std::uint64_t pixels = width * height;
    if (width <= Magick::ResourceLimits::width() && height <= Magick::ResourceLimits::height() &&
        pixels <= MaxImagePixels()) {
        return Status::Ok();
    }
    return Status::Failure("the image would be too large: " + std::to_string(pixels) + " pixels");
}

std::uint32_t CaptionedImage::MaxImageSide() {
    const std::uint64_t pixels = MaxImagePixels();
    auto side = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::sqrt(static_cast<double>(pixels))), UINT32_MAX);
    while (side * side > pixels) {
        --side;
    }
    side = std::min<std::uint64_t>(
        {side, Magick::ResourceLimits::width(), Magick::ResourceLimits::height()});
    return static_cast<std::uint32_t>(side);
}
