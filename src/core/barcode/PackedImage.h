#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// A black-and-white image kept as packed rows of 1-bit pixels (bit 7 of a
/// byte is the leftmost pixel, 1 is white), the form the barcode PNG stores.
/// Expanding a large barcode to RGB costs more than making it, so the
/// display keeps it packed and expands only the pixels it draws. A row equal
/// to the one above it is stored once, since a barcode repeats every pixel
/// row as many times as a module is high.
class PackedImage {
public:
    /// Decodes a non-interlaced 1-bit greyscale PNG; any other file, or a
    /// damaged one, gives false and leaves the image empty.
    bool DecodePng(const unsigned char* data, std::size_t length);

    /// Empties the image; its row storage is kept for the next decode.
    void Clear();

    bool IsOk() const { return m_width > 0 && m_height > 0; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool IsWhite(int x, int y) const { return IsWhiteIn(Row(y), x); }

    /// Fills `rgb` (width * height * 3 bytes) with the image scaled by
    /// nearest neighbour, picking the same source pixels as the toolkit's
    /// own nearest-neighbour scaling, so the picture is the same.
    void ScaleToRgb(int width, int height, unsigned char* rgb) const;

    /// A rectangle of whole pixels.
    struct Box {
        int x;
        int y;
        int width;
        int height;
    };
    /// Replaces `boxes` with the dark pixels of the picture ScaleToRgb makes
    /// at width x height: each run of dark pixels in a row as one box, as
    /// high as the rows that come out alike. Costs the image's size, not the
    /// picture's, so a display can draw a large barcode without expanding it.
    void DarkBoxes(int width, int height, std::vector<Box>& boxes) const;

private:
    static bool IsWhiteIn(const std::uint8_t* row, int x) {
        return (row[std::size_t(x) / 8] >> (7 - x % 8)) & 1;
    }
    const std::uint8_t* Row(int y) const { return m_rows.data() + m_rowIndex[y] * m_rowBytes; }

    std::vector<std::uint8_t> m_rows;       // distinct consecutive rows
    std::vector<std::uint32_t> m_rowIndex;  // for each pixel row, its stored row
    std::size_t m_rowBytes = 0;
    int m_width = 0;
    int m_height = 0;
};
