#pragma once

#include <string>

#include <wx/image.h>

#include "core/util/Result.h"

/// Encodes the image with the toolkit's PNG handler and writes the file
/// whole or not at all. Fails with the reason when it cannot; an existing
/// file is then unchanged.
Status WritePngFile(const wxImage& image, const std::string& path);
