#pragma once

#include <string>

#include "core/util/Result.h"

/// A module (shared object) that lives beside the running executable, loaded
/// for the one function it exports; never one found through the library
/// search path, and never unloaded, since the libraries it brings register
/// exit handlers.
class ModuleBeside {
public:
    /// The address of `symbol` in the module `file`. Reasons: "cannot load
    /// <file>: <loader's reason>", "<file> is not a quorell-cli module".
    static Result<void*> Load(const std::string& file, const char* symbol);
};
