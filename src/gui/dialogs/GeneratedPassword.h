#pragma once

#include <string>

#include "core/util/Result.h"

class PasswordGenerator;
class wxWindow;

/// A password of `length` from `generator`. A failed random source, or no
/// memory, is a failure with its reason, never an exception out of the
/// window's command.
Result<std::string> DrawPassword(PasswordGenerator& generator, int length);

/// Tells the user that no password came into the field: what to change when
/// `nothingLeft` (the exclusions leave no characters), else the fault with
/// `reason` (a fixed text of the catalogs, or the library's own) under it.
void ShowGenerationFailure(wxWindow* parent, bool nothingLeft, const std::string& reason);
