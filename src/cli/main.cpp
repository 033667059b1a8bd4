// quorell-cli. A plain barcode needs only libqrencode and libdeflate, so the tool
// links just those and starts about as fast as they allow; command lines
// that need OpenSSL, Crypto++ or ImageMagick run in the module beside it.

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "cli/Cli.h"
#include "cli/CliExtrasLoader.h"
#include "core/util/PrivateProcess.h"

namespace {

/// A standard descriptor the caller closed (`>&-`) is held by /dev/null,
/// opened for reading only: the next file opened cannot take its number and
/// receive what was meant for the terminal, and writes to it still fail.
void HoldClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) {
            const int held = ::open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd) {
                ::dup2(held, fd);
                ::close(held);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Passwords pass through: no core dump, and no other process of the user
    // reading the memory that holds them or attaching to it, as for the window.
    const Status started = ContinueInPrivateProcess();
    if (!started) {
        std::cerr << "quorell-cli: " << started.Reason() << "\n";
        return 1;
    }
    HoldClosedStandardDescriptors();
    return RunCli(argc, argv, nullptr, RunInExtrasModule);
}
