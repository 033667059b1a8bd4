#pragma once

#include <string>

#include "core/util/Result.h"

/// Whether `path` names a font file that can be drawn with: an existing
/// regular file, readable, that FreeType opens as a font. Checked before
/// ImageMagick sees the path, because ImageMagick draws in a substitute
/// font, and only warns, when the file is missing. Reasons: "no such file",
/// "not a regular file", "cannot be read", "empty file", "not a font file".
Status CheckFontFile(const std::string& path);
