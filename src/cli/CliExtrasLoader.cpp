/*
 * Hands the whole command line to an entry point found in a separately loaded module, and passes
 * that function's exit status back unchanged.
 */
#include "cli/CliExtrasLoader.h"

#include "cli/Cli.h"
#include "cli/CliExtras.h"
#include "core/util/ModuleBeside.h"

int RunInExtrasModule(int argc, char** argv) {
    const Result<void*> entry = ModuleBeside::Load(kCliExtrasModule, kCliExtrasEntry);
    if (!entry) {
        PrintError("quorell-cli: " + entry.Reason() + "\n");
        return 1;
    }
    using Entry = int (*)(int, char**);
    return reinterpret_cast<Entry>(entry.Value())(argc, argv);
}
