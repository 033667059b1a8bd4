#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// What a test needs to know of a PNG file: its chunks in order, the header
/// fields, the resolution and the decoded pixels.
struct PngInfo {
    std::vector<std::string> chunks;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = -1;
    int interlace = -1;
    std::uint32_t ppmX = 0;
    std::uint32_t ppmY = 0;
    int unit = -1;
    std::vector<std::vector<std::uint8_t>> rawRows;     // packed 1-bit rows, decoded by libpng
    std::vector<std::vector<std::uint8_t>> storedRows;  // rows as stored, padding bits included
    bool Black(std::uint32_t x, std::uint32_t y) const {
        return ((rawRows[y][x / 8] >> (7 - x % 8)) & 1) == 0;
    }
};

/// Parses chunks and decodes the image of a 1-bit greyscale PNG; fails the
/// calling test (ADD_FAILURE) when it is not readable.
PngInfo InspectPng(const std::vector<unsigned char>& png);
PngInfo InspectPng(const unsigned char* data, std::size_t length);
