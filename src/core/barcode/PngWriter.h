#pragma once

#include <cstdint>
#include <vector>

#include <qrencode.h>

#include "core/barcode/PngCompression.h"
#include "core/util/Result.h"

/// Renders a libqrencode symbol as a 1-bit greyscale PNG in memory: each
/// module a square of `moduleSize` pixels, `margin` modules of white quiet
/// zone around it, `dpi` recorded in pHYs. On failure `png` is not touched
/// and the reason is the limit the image would pass.
Status WriteQRCodePng(const QRcode& code, std::uint32_t margin, std::uint32_t moduleSize,
                      std::uint32_t dpi, std::vector<unsigned char>* png,
                      PngCompression compression = PngCompression::Speed);
