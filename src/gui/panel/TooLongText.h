#pragma once

#include <wx/string.h>

#include "core/barcode/QRCodeEncoder.h"

/// The status bar's words for a payload that fits no symbol.
wxString TooLongText(const QRCodeEncoder::Overflow& overflow);
