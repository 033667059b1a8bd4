// Loaded with LD_PRELOAD: stops the program it is loaded into once the
// loader has mapped it and before its main() runs, the moment a watcher
// racing the loader would open its /proc files; the test holds it there.

#include <signal.h>
#include <stdlib.h>

namespace {

__attribute__((constructor)) void StopBeforeMain() {
    // Only the program started, not what it starts in turn.
    unsetenv("LD_PRELOAD");
    raise(SIGSTOP);
}

}  // namespace
