#pragma once

#include "cli/CliExtras.h"
#include "core/sheet/SheetLayout.h"

/// Where the request's labels go: the grid of --size on --paper, or the
/// labels of the --template product, from --start on, moved by --offset.
/// Throws UsageError for a bad length, paper, start or offset, CliFailure
/// when the label database or the product cannot be had.
SheetLayout ChooseLayout(const SheetRequest& request);

/// Writes the products of the label database matching the request's text
/// to standard output, one a line: name, page, label size, labels a sheet,
/// description. Throws CliFailure when none matches.
void ListTemplates(const SheetRequest& request);
