#pragma once

#include "cli/CliExtras.h"

/// Reads every QR code in the request's files and prints one line for
/// each on standard output, as LabelVerifier judges it; a file that cannot
/// be read or holds no code gets a line of its own. Throws CliFailure when
/// the manifest, the record or a key cannot be used, and when any line
/// failed.
void VerifyLabels(const VerifyRequest& request);
