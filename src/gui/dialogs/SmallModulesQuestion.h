#pragma once

#include "core/barcode/PrintedModules.h"

class wxWindow;

/// Asks before printing modules a scanner may not read, naming their size
/// and the print size that would do; true when the user prints anyway.
bool AskToPrintSmallModules(wxWindow* parent, const PrintedModules::Shortfall& shortfall);
