#pragma once

#include <string>

namespace testsupport {

/// Reads a barcode image back with zbarimg, byte for byte; empty on failure.
std::string DecodeBarcode(const std::string& imagePath);

}  // namespace testsupport
