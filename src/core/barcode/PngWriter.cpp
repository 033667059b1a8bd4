#include "core/barcode/PngWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

const char kOutOfMemory[] = "Out of memory";

// Inches per metre: pHYs records pixels per metre.
constexpr double kInchesPerMetre = 39.37007874015748;

// The largest value a PNG header field holds, and the largest side that
// libpng reads by default: a bigger image would open nowhere.
constexpr std::uint64_t kPngUint31Max = 0x7FFFFFFF;
constexpr std::uint64_t kReadableSide = 1000000;

// For kept files: never bigger than zlib's default level over these
// images, and still faster.
constexpr int kKeptLevel = 6;

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kChunkFrame = 12;  // length, type, CRC
constexpr std::size_t kIhdrBytes = 13;
constexpr std::size_t kPhysBytes = 9;

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

unsigned char* PutUint32(unsigned char* at, std::uint32_t v) {
    at[0] = static_cast<unsigned char>(v >> 24);
    at[1] = static_cast<unsigned char>(v >> 16);
    at[2] = static_cast<unsigned char>(v >> 8);
    at[3] = static_cast<unsigned char>(v);
    return at + 4;
}

/// Frames the `n` bytes already at at + 8 as a chunk of `type`; returns
/// the end of the chunk.
unsigned char* FrameChunk(unsigned char* at, const char (&type)[5], std::size_t n) {
    PutUint32(at, static_cast<std::uint32_t>(n));
    std::memcpy(at + 4, type, 4);
    const std::uint32_t crc = libdeflate_crc32(0, at + 4, n + 4);
    return PutUint32(at + 8 + n, crc);
}

/// Clears pixels [first, first + count) of a packed row (bit 7 of each byte
/// is the leftmost pixel): whole bytes at once, masks at the two ends.
void ClearPixels(unsigned char* row, std::size_t first, std::size_t count) {
    std::size_t byte = first / 8;
    const unsigned head = unsigned(first % 8);
    if (head != 0) {
        const std::size_t n = std::min<std::size_t>(count, 8 - head);
        row[byte] &= static_cast<unsigned char>(~((0xFFu >> head) & ~(0xFFu >> (head + n))));
        count -= n;
        ++byte;
    }
    std::memset(row + byte, 0x00, count / 8);
    byte += count / 8;
    if (count % 8 != 0) {
        row[byte] &= static_cast<unsigned char>(0xFFu >> (count % 8));
    }
}

/// Builds the pixel row of symbol row y: white, with each run of dark
/// modules cleared in one go.
void FillSymbolRow(const QRcode& code, int y, std::uint32_t margin, std::uint32_t moduleSize,
                   unsigned char* row, std::size_t rowBytes) {
    std::memset(row, 0xFF, rowBytes);
    const std::size_t start = std::size_t(margin) * moduleSize;
    const unsigned char* module = code.data + std::size_t(y) * code.width;
    for (int x = 0; x < code.width;) {
        if ((module[x] & 1) == 0) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < code.width && (module[end] & 1) != 0) {
            ++end;
        }
        ClearPixels(row, start + std::size_t(x) * moduleSize, std::size_t(end - x) * moduleSize);
        x = end;
    }
}

/// The image data before deflate: each row an unfiltered filter byte and
/// its pixels, a module's rows copied from its first.
void FillImage(const QRcode& code, std::uint32_t margin, std::uint32_t moduleSize,
               std::uint32_t size, std::size_t rowBytes, unsigned char* image) {
    const std::size_t stride = rowBytes + 1;
    const std::size_t quietRows = std::size_t(margin) * moduleSize;
    unsigned char* row = image;
    auto white = [&](std::size_t rows) {
        for (std::size_t i = 0; i < rows; ++i, row += stride) {
            row[0] = 0;
            std::memset(row + 1, 0xFF, rowBytes);
        }
    };
    white(quietRows);
    for (int y = 0; y < code.width; ++y) {
        row[0] = 0;
        FillSymbolRow(code, y, margin, moduleSize, row + 1, rowBytes);
        const unsigned char* first = row;
        row += stride;
        for (std::uint32_t i = 1; i < moduleSize; ++i, row += stride) {
            std::memcpy(row, first, stride);
        }
    }
    white(size - quietRows - std::size_t(code.width) * moduleSize);
}

}  // namespace

Status WriteQRCodePng(const QRcode& code, std::uint32_t margin, std::uint32_t moduleSize,
                      std::uint32_t dpi, std::vector<unsigned char>* png,
                      PngCompression compression) {
    if (code.width < 0) {
        return Status::Failure("Not a QR code symbol: width " + std::to_string(code.width));
    }
    // Computed in 64 bits so that absurd settings fail instead of wrapping.
    const std::uint64_t size64 =
        (std::uint64_t(code.width) + 2 * std::uint64_t(margin)) * moduleSize;
    if (size64 > kPngUint31Max) {
        return Status::Failure("Too large for a PNG image: " + std::to_string(size64) +
                               " pixels on a side, at most " + std::to_string(kPngUint31Max));
    }
    // The words libpng has always given for these.
    if (size64 == 0) {
        return Status::Failure("Invalid IHDR data (Image height is zero in IHDR)");
    }
    if (size64 > kReadableSide) {
        return Status::Failure("Invalid IHDR data (Image height exceeds user limit in IHDR)");
    }
    const double ppmExact = double(dpi) * kInchesPerMetre;
    if (ppmExact > double(kPngUint31Max)) {
        return Status::Failure("Too fine a resolution for a PNG image: " + std::to_string(dpi) +
                               " dpi");
    }
    const auto size = static_cast<std::uint32_t>(size64);
    const std::size_t rowBytes = (std::size_t(size) + 7) / 8;

    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(compression == PngCompression::Size ? kKeptLevel : 0));
    if (!compressor) {
        return Status::Failure(kOutOfMemory);
    }
    std::vector<unsigned char> image;
    std::vector<unsigned char> out;
    std::size_t idatBound = 0;
    try {
        image.resize(std::size_t(size) * (rowBytes + 1));
        idatBound = libdeflate_zlib_compress_bound(compressor.get(), image.size());
        out.resize(sizeof kSignature + 3 * kChunkFrame + kIhdrBytes + kPhysBytes + idatBound +
                   kChunkFrame);
    } catch (const std::bad_alloc&) {
        return Status::Failure(kOutOfMemory);
    }
    FillImage(code, margin, moduleSize, size, rowBytes, image.data());

    unsigned char* at = std::copy(std::begin(kSignature), std::end(kSignature), out.data());
    unsigned char* field = PutUint32(PutUint32(at + 8, size), size);
    // 1-bit grey, deflate, adaptive filtering, not interlaced.
    const unsigned char ihdrTail[] = {1, 0, 0, 0, 0};
    std::memcpy(field, ihdrTail, sizeof ihdrTail);
    at = FrameChunk(at, "IHDR", kIhdrBytes);

    const auto ppm = static_cast<std::uint32_t>(ppmExact);
    field = PutUint32(PutUint32(at + 8, ppm), ppm);
    *field = 1;  // per metre
    at = FrameChunk(at, "pHYs", kPhysBytes);

    const std::size_t idat =
        libdeflate_zlib_compress(compressor.get(), image.data(), image.size(), at + 8, idatBound);
    if (idat == 0 || idat > kPngUint31Max) {
        return Status::Failure("Too large for a PNG image: " + std::to_string(idat) +
                               " bytes of image data");
    }
    at = FrameChunk(at, "IDAT", idat);
    at = FrameChunk(at, "IEND", 0);
    out.resize(std::size_t(at - out.data()));
    *png = std::move(out);
    return Status::Ok();
}
