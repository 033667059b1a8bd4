#pragma once

#include "cli/CliExtras.h"

/// Builds the sheet of sealed labels `request` asks for, checks every label,
/// and only then writes the PDF (and the record). Throws UsageError for a
/// bad length or paper, CliFailure with one line for each fault found.
/// `extras` draws the generated passwords.
void MakeSheet(const SheetRequest& request, CliExtras& extras);
