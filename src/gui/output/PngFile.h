#pragma once

#include <string>

#include <wx/image.h>

/// Encodes the image with the toolkit's PNG handler and writes the file
/// whole or not at all. Returns false with `error` set when it cannot; an
/// existing file is then unchanged.
bool WritePngFile(const wxImage& image, const std::string& path, std::string* error);
