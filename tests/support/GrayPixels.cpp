/*
 * Decodes a PNG in memory to one grey byte per pixel and measures areas of the result. DecodeGray
 * fills the structure that DarkBox and White then read. The resolution is found by walking the
 * file's chunks directly, because libpng's simplified interface, used for decoding, does not
 * report it.
 */
#include "support/GrayPixels.h"

#include <png.h>

#include <gtest/gtest.h>

// Rows past the image are ignored, and `box` is left untouched when nothing dark is found.
bool GrayPixels::DarkBox(std::uint32_t top, std::uint32_t bottom, Box* box) const {
    bool any = false;
    for (std::uint32_t y = top; y < bottom && y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (!Dark(x, y)) {
                continue;
            }
            // The first dark pixel replaces whatever the caller's box held, so old values cannot
            // widen the result. A lone pixel at (3, 5) gives 3, 5, 4, 6.
            if (!any) {
                *box = Box{x, y, x + 1, y + 1};
                any = true;
            }
            box->left = std::min(box->left, x);
            box->right = std::max(box->right, x + 1);
            box->top = std::min(box->top, y);
            box->bottom = std::max(box->bottom, y + 1);
        }
    }
    return any;
}

bool GrayPixels::White(std::uint32_t left, std::uint32_t top, std::uint32_t right,
                       std::uint32_t bottom) const {
    // The rectangle must lie inside the image; an empty one counts as white.
    for (std::uint32_t y = top; y < bottom; ++y) {
        for (std::uint32_t x = left; x < right; ++x) {
            if (At(x, y) != 255) {
                return false;
            }
        }
    }
    return true;
}

GrayPixels DecodeGray(const unsigned char* png, std::size_t length) {
    GrayPixels out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png, length)) {
        ADD_FAILURE() << "not a PNG: " << image.message;
        return out;
    }
    // The format must be set before PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_GRAY;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode the PNG: " << image.message;
        png_image_free(&image);
        return GrayPixels();
    }
    return out;
}

GrayPixels DecodeGray(const std::vector<unsigned char>& png) {
    return DecodeGray(png.data(), png.size());
}

std::uint32_t PngPixelsPerMetre(const std::vector<unsigned char>& png) {
    // Walk the chunks: length, type, data, CRC.
    std::size_t at = 8;
    while (at + 8 <= png.size()) {
        const std::uint32_t length = std::uint32_t(png[at]) << 24 |
                                     std::uint32_t(png[at + 1]) << 16 |
                                     std::uint32_t(png[at + 2]) << 8 | png[at + 3];
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        if (type == "pHYs" && at + 12 <= png.size()) {
            const std::size_t d = at + 8;
            return std::uint32_t(png[d]) << 24 | std::uint32_t(png[d + 1]) << 16 |
                   std::uint32_t(png[d + 2]) << 8 | png[d + 3];
        }
        // Length, type and CRC take 4 bytes each: a 13-byte IHDR moves `at` from 8 to 33.
        at += 12 + length;
    }
    return 0;
}
