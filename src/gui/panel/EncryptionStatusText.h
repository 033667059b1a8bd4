#pragma once

#include <wx/colour.h>
#include <wx/string.h>

#include "core/crypto/EncryptionStatus.h"

/// The encryption status as the window's label shows it, in the window's
/// language: the text, the thumbprint, then a line for each warning or for
/// why there is nothing to seal for.
wxString EncryptionStatusText(const EncryptionStatus& status);

/// The label's background for `level`; `theme` (unset: as the theme draws
/// it) while no encryption is asked for.
wxColour EncryptionStatusColour(EncryptionStatus::Level level, const wxColour& theme);
