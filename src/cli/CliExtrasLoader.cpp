/*
 * Loads the extras module at run time, calls its entry function with the untouched command line
 * and passes back the exit status.
 */
#include "cli/CliExtrasLoader.h"

#include <cstdio>

#include "cli/CliExtras.h"
#include "core/util/ModuleBeside.h"

int RunInExtrasModule(int argc, char** argv) {
    const Result<void*> entry = ModuleBeside::Load(kCliExtrasModule, kCliExtrasEntry);
    if (!entry) {
        std::fprintf(stderr, "quorell-cli: %s\n", entry.Reason().c_str());
        return 1;
    }
    using Entry = int (*)(int, char**);
    return reinterpret_cast<Entry>(entry.Value())(argc, argv);
}
