#pragma once

#include <string>

#include "core/util/ExecutableDirectory.h"
#include "core/util/Result.h"

/// Path of the font file `name`, bare or with ".ttf", ".otf", ".TTF" or
/// ".OTF" (first match in that order), in the running executable's
/// directory; empty when there is none. The system font folders are not
/// searched. The path is a plain file path, ready for ImageMagick.
std::string FindFontFile(const std::string& name);

/// The same lookup in `directory`; empty when it cannot be examined.
std::string FindFontFileIn(const std::string& directory, const std::string& name);

/// The caption font, OutputDefaults::kCaptionFont, beside the executable;
/// fails with "Caption font not found: <name>; the caption is left out", or
/// "Caption font unusable: <path> (<why>); ..." for a file that is no font
/// (CheckFontFile).
Result<std::string> FindCaptionFont();
