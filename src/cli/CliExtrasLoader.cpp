#include "cli/CliExtrasLoader.h"

#include <dlfcn.h>

#include "util/ExecutableDirectory.h"

CliExtras& LoadCliExtras() {
    static CliExtras* extras = nullptr;
    if (extras != nullptr) {
        return *extras;
    }
    // Only the module beside the executable is taken, never one found
    // through the library search path.
    const std::string path = ExecutableDirectory() + "/" + kCliExtrasModule;
    // Never unloaded: the libraries it brings register exit handlers.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        throw CliFailure(std::string("cannot load ") + kCliExtrasModule + ": " + ::dlerror());
    }
    using Factory = CliExtras* (*)();
    auto factory = reinterpret_cast<Factory>(::dlsym(module, kCliExtrasFactory));
    if (factory == nullptr) {
        throw CliFailure(std::string(kCliExtrasModule) + " is not a quorell-cli module");
    }
    extras = factory();
    return *extras;
}
