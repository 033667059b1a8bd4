#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Any PNG decoded to 8-bit grey by libpng, independently of ImageMagick
/// and the toolkit, with the few measurements the output tests need.
struct GrayPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // row by row

    std::uint8_t At(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
    bool Dark(std::uint32_t x, std::uint32_t y) const { return At(x, y) < 128; }

    /// Bounding box of the dark pixels within rows [top, bottom); false when
    /// there are none.
    struct Box {
        std::uint32_t left = 0, top = 0, right = 0, bottom = 0;  // right, bottom exclusive
    };
    bool DarkBox(std::uint32_t top, std::uint32_t bottom, Box* box) const;
    /// True when every pixel of the rectangle is white.
    bool White(std::uint32_t left, std::uint32_t top, std::uint32_t right,
               std::uint32_t bottom) const;
};

/// Decodes with libpng; fails the calling test (ADD_FAILURE) when it cannot.
GrayPixels DecodeGray(const unsigned char* png, std::size_t length);
GrayPixels DecodeGray(const std::vector<unsigned char>& png);

/// The resolution a PNG records, in pixels per metre (pHYs); 0 when absent.
std::uint32_t PngPixelsPerMetre(const std::vector<unsigned char>& png);
