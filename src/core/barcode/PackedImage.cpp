#include "core/barcode/PackedImage.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "core/barcode/PngSilentHandlers.h"

namespace {

struct ReadSource {
    const unsigned char* data;
    std::size_t length;
    std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (n > src->length - src->offset) {
        png_error(png, "truncated");
    }
    std::memcpy(out, src->data + src->offset, n);
    src->offset += n;
}

struct PngReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

/// Reads the rows under libpng's error return point: plain locals only,
/// since an error longjmps straight back here. Each row is read onto the end
/// of `rows` and taken back off when it repeats the one before.
bool ReadRows(png_structp png, png_infop info, ReadSource* src, std::vector<std::uint8_t>* rows,
              std::vector<std::uint32_t>* rowIndex, std::size_t* rowBytes, int* width,
              int* height) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, src, ReadFromMemory);
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) != 1 || png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        return false;
    }
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const std::size_t bytes = png_get_rowbytes(png, info);
    // libpng's default limits keep w and h within 1,000,000.
    rowIndex->reserve(h);
    for (png_uint_32 y = 0; y < h; ++y) {
        const std::size_t at = rows->size();
        rows->resize(at + bytes);
        png_read_row(png, rows->data() + at, nullptr);
        if (at >= bytes && std::memcmp(rows->data() + at, rows->data() + at - bytes, bytes) == 0) {
            rows->resize(at);
        }
        rowIndex->push_back(static_cast<std::uint32_t>(rows->size() / bytes - 1));
    }
    png_read_end(png, nullptr);
    *rowBytes = bytes;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

}  // namespace

void PackedImage::Clear() {
    m_rows.clear();
    m_rowIndex.clear();
    m_rowBytes = 0;
    m_width = 0;
    m_height = 0;
}

bool PackedImage::DecodePng(const unsigned char* data, std::size_t length) {
    Clear();
    if (length < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return false;
    }
    PngReadStructs structs;
    structs.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSilentError, PngSilentWarning);
    if (structs.png == nullptr) {
        return false;
    }
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr) {
        return false;
    }
    ReadSource src{data, length, 0};
    // Decoded straight into the held rows, keeping their capacity: the
    // display decodes a barcode of much the same size on every keystroke.
    std::size_t rowBytes = 0;
    int width = 0;
    int height = 0;
    bool ok = false;
    try {
        ok = ReadRows(structs.png, structs.info, &src, &m_rows, &m_rowIndex, &rowBytes, &width,
                      &height);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok || width <= 0 || height <= 0) {
        Clear();
        return false;
    }
    m_rowBytes = rowBytes;
    m_width = width;
    m_height = height;
    return true;
}

namespace {

/// The 16.16 fixed-point step from one scaled pixel to the next, as the
/// toolkit's nearest-neighbour scaling takes it, so both pick the same
/// source pixel: the picture's pixel i shows the source's (i * step) >> 16.
unsigned long Step(int source, int scaled) {
    return (static_cast<unsigned long>(source) << 16) / static_cast<unsigned long>(scaled);
}

}  // namespace

void PackedImage::ScaleToRgb(int width, int height, unsigned char* rgb) const {
    const unsigned long xDelta = Step(m_width, width);
    const unsigned long yDelta = Step(m_height, height);
    struct Column {
        std::uint32_t byte;
        std::uint32_t shift;
    };
    std::vector<Column> columns(static_cast<std::size_t>(width));
    unsigned long x = 0;
    for (Column& column : columns) {
        const auto c = static_cast<std::uint32_t>(x >> 16);
        column = {c / 8, 7 - c % 8};
        x += xDelta;
    }
    const std::size_t lineBytes = std::size_t(width) * 3;
    std::uint32_t previousRow = 0;
    unsigned long y = 0;
    for (int j = 0; j < height; ++j, y += yDelta) {
        unsigned char* out = rgb + std::size_t(j) * lineBytes;
        const std::uint32_t source = m_rowIndex[y >> 16];
        if (j > 0 && source == previousRow) {
            // The same stored row gives the same line: copy it whole.
            std::memcpy(out, out - lineBytes, lineBytes);
            continue;
        }
        previousRow = source;
        const std::uint8_t* row = m_rows.data() + source * m_rowBytes;
        for (const Column& column : columns) {
            const auto v =
                static_cast<unsigned char>(0u - ((row[column.byte] >> column.shift) & 1u));
            out[0] = v;
            out[1] = v;
            out[2] = v;
            out += 3;
        }
    }
}

void PackedImage::DarkBoxes(int width, int height, std::vector<Box>& boxes) const {
    boxes.clear();
    if (!IsOk() || width < 1 || height < 1) {
        return;
    }
    // firstX[c]: the first picture column showing source column c or one
    // right of it, so source columns [a, b) cover picture columns
    // [firstX[a], firstX[b]); a column the scaling skips covers none.
    const unsigned long xDelta = Step(m_width, width);
    std::vector<int> firstX(std::size_t(m_width) + 1, width);
    unsigned long x = 0;
    for (int i = 0; i < width; ++i, x += xDelta) {
        int& first = firstX[x >> 16];
        first = std::min(first, i);
    }
    for (int c = m_width - 1; c >= 0; --c) {
        firstX[c] = std::min(firstX[c], firstX[c + 1]);
    }

    const unsigned long yDelta = Step(m_height, height);
    unsigned long y = 0;
    int top = 0;
    while (top < height) {
        // Picture rows showing the same stored row form one band.
        const std::uint32_t source = m_rowIndex[y >> 16];
        int bottom = top + 1;
        for (y += yDelta; bottom < height && m_rowIndex[y >> 16] == source; ++bottom) {
            y += yDelta;
        }
        const std::uint8_t* row = m_rows.data() + source * m_rowBytes;
        int c = 0;
        while (c < m_width) {
            // Whole white bytes are skipped, then whole dark ones.
            while (c < m_width && c % 8 == 0 && row[c / 8] == 0xFF) {
                c += 8;
            }
            if (c >= m_width) {
                break;
            }
            if (IsWhiteIn(row, c)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < m_width && c % 8 == 0 && row[c / 8] == 0x00) {
                c += 8;
            }
            while (c < m_width && !IsWhiteIn(row, c)) {
                ++c;
                while (c < m_width && c % 8 == 0 && row[c / 8] == 0x00) {
                    c += 8;
                }
            }
            c = std::min(c, m_width);
            const int left = firstX[start];
            const int right = firstX[c];
            if (right > left) {
                boxes.push_back({left, top, right - left, bottom - top});
            }
        }
        top = bottom;
    }
}
