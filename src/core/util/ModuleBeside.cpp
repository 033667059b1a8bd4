/*
 * Opens a shared object by its full path in the executable's folder and finds one symbol in it.
 */
#include "core/util/ModuleBeside.h"

#include <dlfcn.h>

#include "core/util/ExecutableDirectory.h"
#include "core/util/Printable.h"

Result<void*> ModuleBeside::Load(const std::string& file, const char* symbol) {
    const std::string path = ExecutableDirectory() + "/" + file;
    // RTLD_NOW makes an unresolved function fail here, with a reason, not at a later call.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return Result<void*>::Failure("cannot load " + file + ": " + Printable(::dlerror()));
    }
    void* entry = ::dlsym(module, symbol);
    if (entry == nullptr) {
        return Result<void*>::Failure(file + " is not a quorell-cli module");
    }
    return entry;
}
