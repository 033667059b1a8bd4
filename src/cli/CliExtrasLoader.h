#pragma once

#include "cli/CliExtras.h"

/// Loads the extras module from beside the running executable on first use;
/// throws CliFailure when it cannot be loaded.
CliExtras& LoadCliExtras();
