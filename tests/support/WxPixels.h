#pragma once

#include <string>

#include <wx/image.h>

#include "support/GrayPixels.h"

/// A toolkit image as grey pixels (its red channel: the images are black and white).
GrayPixels ToGray(const wxImage& image);

/// Saves the image as PNG and reads it back with zbarimg; empty on failure.
std::string ScanImage(const wxImage& image);
