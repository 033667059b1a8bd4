/*
 * Reads the same PNG in two independent ways, so that tests can compare the bits as stored with
 * the bits libpng decodes. InspectPng walks the chunks, collecting header fields and image data,
 * then has SplitStoredRows inflate and unfilter that data and DecodeRows run libpng over the whole
 * file. The chunk walk must come first, because the row size depends on the header. Failures are
 * recorded in the calling test, and the result keeps whatever was filled in by then.
 */
#include "support/PngInspect.h"

#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

std::uint32_t BigEndian(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Borrows the caller's bytes; `offset` carries the read position from one libpng callback to the
// next.
struct ReadSource {
    const unsigned char* data;
    std::size_t length;
    std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (src->offset + n > src->length) {
        // png_error does not return: it jumps to the setjmp in DecodeRows, so the copy below is
        // not reached.
        png_error(png, "read past end");
    }
    std::memcpy(out, src->data + src->offset, n);
    src->offset += n;
}

/// Inflates the IDAT stream and splits it into filter bytes and stored rows.
void SplitStoredRows(const std::vector<unsigned char>& idat, PngInfo* info) {
    // Rounds up to whole bytes for one channel: 21 pixels of 1 bit make (21 + 7) / 8 = 3 bytes.
    // One filter byte precedes each stored row.
    const std::size_t rowBytes = (std::size_t(info->width) * info->bitDepth + 7) / 8;
    std::vector<unsigned char> raw((rowBytes + 1) * info->height);
    // Holds the buffer's capacity going in and the inflated size coming out, so a stream that is
    // too short shows up in the comparison.
    uLongf rawLength = raw.size();
    if (uncompress(raw.data(), &rawLength, idat.data(), idat.size()) != Z_OK ||
        rawLength != raw.size()) {
        ADD_FAILURE() << "IDAT does not inflate to the expected size";
        return;
    }
    // Undo the row filters (one byte per pixel group at this bit depth).
    std::vector<std::uint8_t> previous(rowBytes, 0);
    for (std::uint32_t y = 0; y < info->height; ++y) {
        const unsigned char* row = raw.data() + y * (rowBytes + 1);
        const std::uint8_t filter = row[0];
        std::vector<std::uint8_t> out(row + 1, row + 1 + rowBytes);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // `a` is the byte to the left, already restored, `b` the one above and `c` the one
            // above left. Neighbours outside the image count as 0.
            const int a = i > 0 ? out[i - 1] : 0;
            const int b = previous[i];
            const int c = i > 0 ? previous[i - 1] : 0;
            int predictor = 0;
            switch (filter) {
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    predictor = (a + b) / 2;
                    break;
                case 4: {
                    // The Paeth predictor picks the neighbour closest to a + b - c, with ties
                    // going to a, then b. For a = 10, b = 20, c = 12 the estimate is 18, the
                    // distances are 8, 2 and 6, and b wins.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default:
                    break;
            }
            // The sum wraps modulo 256, as PNG filters require: 250 + 10 gives 4.
            out[i] = static_cast<std::uint8_t>(out[i] + predictor);
        }
        info->storedRows.push_back(out);
        previous = out;
    }
}

bool DecodeRows(const unsigned char* data, std::size_t length, PngInfo* info) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pinfo = png_create_info_struct(png);
    ReadSource src{data, length, 0};
    // Plain locals only below setjmp.
    if (setjmp(png_jmpbuf(png))) {
        // Errors raised by libpng or by ReadFromMemory land here.
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, ReadFromMemory);
    png_read_info(png, pinfo);
    const png_size_t rowBytes = png_get_rowbytes(png, pinfo);
    const png_uint_32 height = png_get_image_height(png, pinfo);
    // No libpng transformations are requested, so pixels stay packed as in the file, which Black
    // relies on.
    info->rawRows.assign(height, std::vector<std::uint8_t>(rowBytes));
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, info->rawRows[y].data(), nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return true;
}

}  // namespace

PngInfo InspectPng(const unsigned char* data, std::size_t length) {
    PngInfo info;
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (length < 8 || std::memcmp(data, kSignature, 8) != 0) {
        ADD_FAILURE() << "no PNG signature";
        return info;
    }
    std::size_t at = 8;
    std::vector<unsigned char> idat;
    // 12 bytes is the smallest chunk: length, type and CRC around no data.
    while (at + 12 <= length) {
        const std::uint32_t len = BigEndian(data + at);
        const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
        const unsigned char* body = data + at + 8;
        if (at + 12 + len > length) {
            ADD_FAILURE() << "truncated chunk " << type;
            return info;
        }
        info.chunks.push_back(type);
        if (type == "IHDR") {
            info.width = BigEndian(body);
            info.height = BigEndian(body + 4);
            info.bitDepth = body[8];
            info.colourType = body[9];
            info.interlace = body[12];
        } else if (type == "pHYs") {
            info.ppmX = BigEndian(body);
            info.ppmY = BigEndian(body + 4);
            info.unit = body[8];
        } else if (type == "IDAT") {
            // Several IDAT chunks form a single zlib stream, so they are joined before inflating.
            idat.insert(idat.end(), body, body + len);
        }
        at += 12 + len;
    }
    SplitStoredRows(idat, &info);
    if (!DecodeRows(data, length, &info)) {
        ADD_FAILURE() << "libpng cannot decode the image";
    }
    return info;
}

PngInfo InspectPng(const std::vector<unsigned char>& png) {
    return InspectPng(png.data(), png.size());
}
