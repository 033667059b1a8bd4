#include "core/barcode/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const char kOutOfMemory[] = "Out of memory";

// Inches per metre: pHYs records pixels per metre.
constexpr double kInchesPerMetre = 39.37007874015748;

/// The state of the write callback: the PNG file written so far.
struct PngMemoryBuffer {
    std::vector<unsigned char> bytes;
};

void PngMemoryWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* buffer = static_cast<PngMemoryBuffer*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        buffer->bytes.insert(buffer->bytes.end(), data, data + n);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // png_error longjmps, so it must run outside the catch block.
    if (!grown) {
        png_error(png, "Write Error");
    }
}

void PngMemoryFlush(png_structp) {}

/// libpng's last error and warning, for the result. Plain arrays: the error
/// handler longjmps past any destructor.
struct PngMessages {
    char error[200] = "";
    char warning[200] = "";
};

void PngRecordError(png_structp png, png_const_charp message) {
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    std::snprintf(messages->error, sizeof messages->error, "%s", message);
    png_longjmp(png, 1);
}

// A warning often says what the error that follows means ("Image height is
// zero in IHDR" before "Invalid IHDR data").
void PngRecordWarning(png_structp png, png_const_charp message) {
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    std::snprintf(messages->warning, sizeof messages->warning, "%s", message);
}

/// Owns the libpng write and info structures.
struct PngWriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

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

/// The part that runs under libpng's error return point. It holds no object
/// with a destructor, because a libpng error longjmps straight back here.
bool WriteRows(png_structp png, png_infop info, const QRcode& code, std::uint32_t margin,
               std::uint32_t moduleSize, std::uint32_t dpi, std::uint32_t size, unsigned char* row,
               std::size_t rowBytes, PngCompression compression, PngMemoryBuffer* out,
               PngMessages* messages) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, out, PngMemoryWrite, PngMemoryFlush);
    if (compression == PngCompression::Size) {
        // Unfiltered rows and zlib's default deflate find both a module's
        // repeated rows and the runs of modules that rows share; run-length
        // deflate over Up-filtered rows, though faster, finds only the first.
        png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
        png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    } else {
        png_set_compression_level(png, Z_NO_COMPRESSION);
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);

    png_set_IHDR(png, info, size, size, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const double ppmExact = double(dpi) * kInchesPerMetre;
    if (ppmExact > double(PNG_UINT_31_MAX)) {
        std::snprintf(messages->error, sizeof messages->error,
                      "Too fine a resolution for a PNG image: %u dpi", unsigned(dpi));
        return false;
    }
    const auto ppm = static_cast<png_uint_32>(ppmExact);
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    png_write_info(png, info);

    const std::uint32_t quietRows = margin * moduleSize;

    // Top quiet zone.
    std::memset(row, 0xFF, rowBytes);
    for (std::uint32_t i = 0; i < quietRows; ++i) {
        png_write_row(png, row);
    }

    // Symbol rows, each written moduleSize times.
    for (int y = 0; y < code.width; ++y) {
        FillSymbolRow(code, y, margin, moduleSize, row, rowBytes);
        for (std::uint32_t i = 0; i < moduleSize; ++i) {
            png_write_row(png, row);
        }
    }

    // Bottom quiet zone.
    std::memset(row, 0xFF, rowBytes);
    for (std::uint32_t i = 0; i < quietRows; ++i) {
        png_write_row(png, row);
    }

    png_write_end(png, info);
    return true;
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
    if (size64 > PNG_UINT_31_MAX) {
        return Status::Failure("Too large for a PNG image: " + std::to_string(size64) +
                               " pixels on a side, at most " + std::to_string(PNG_UINT_31_MAX));
    }
    const auto size = static_cast<std::uint32_t>(size64);
    const std::size_t rowBytes = (std::size_t(size) + 7) / 8;

    std::vector<unsigned char> row;
    PngMemoryBuffer out;
    PngWriteStructs structs;
    PngMessages messages;
    try {
        row.resize(std::max<std::size_t>(rowBytes, 1));
        // Stored rows (a filter byte each) plus a little for the headers:
        // the output then grows without copying itself over and over.
        if (compression == PngCompression::Speed) {
            out.bytes.reserve(std::size_t(size) * (rowBytes + 1) + size / 8 + 1024);
        }
    } catch (const std::bad_alloc&) {
        return Status::Failure(kOutOfMemory);
    }
    structs.png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, PngRecordError, PngRecordWarning);
    if (structs.png == nullptr) {
        return Status::Failure(kOutOfMemory);
    }
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr) {
        return Status::Failure(kOutOfMemory);
    }
    if (!WriteRows(structs.png, structs.info, code, margin, moduleSize, dpi, size, row.data(),
                   rowBytes, compression, &out, &messages)) {
        std::string reason = messages.error;
        if (messages.warning[0] != '\0') {
            reason += std::string(" (") + messages.warning + ")";
        }
        return Status::Failure(reason);
    }
    *png = std::move(out.bytes);
    return Status::Ok();
}
