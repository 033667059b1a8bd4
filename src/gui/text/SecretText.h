#pragma once

#include <string>

#include <wx/string.h>

#include "core/util/SecureWipe.h"

/// Wipes the string's wide characters in place, then empties it.
void SecureWipe(wxString& text);

/// UTF-8 of `text`; the conversion buffer is wiped before it goes.
std::string SecretUtf8(const wxString& text);
