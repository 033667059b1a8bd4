#include "cli/CliExtrasLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "cli/CliExtras.h"
#include "core/util/ExecutableDirectory.h"

int RunInExtrasModule(int argc, char** argv) {
    // Only the module beside the executable is taken, never one found
    // through the library search path.
    const std::string path = ExecutableDirectory() + "/" + kCliExtrasModule;
    // Never unloaded: the libraries it brings register exit handlers.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "quorell-cli: cannot load %s: %s\n", kCliExtrasModule, ::dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(::dlsym(module, kCliExtrasEntry));
    if (entry == nullptr) {
        std::fprintf(stderr, "quorell-cli: %s is not a quorell-cli module\n", kCliExtrasModule);
        return 1;
    }
    return entry(argc, argv);
}
