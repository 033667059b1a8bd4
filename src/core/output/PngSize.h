#pragma once

#include <cstddef>
#include <cstdint>

/// Width and height from a PNG file's header; false when the bytes do not
/// start like a PNG file.
bool ReadPngSize(const unsigned char* png, std::size_t length, std::uint32_t* width,
                 std::uint32_t* height);
