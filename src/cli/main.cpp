// quorell-cli. A plain barcode needs only libqrencode and libpng, so the tool
// links just those and starts about as fast as they allow; command lines
// that need OpenSSL, Crypto++ or ImageMagick run in the module beside it.

#include <stdexcept>

#include "cli/Cli.h"
#include "cli/CliExtras.h"
#include "cli/CliExtrasLoader.h"

CliExtras& Extras() {
    throw std::logic_error("the extras live in the module; NeedsExtras sends their commands there");
}

int main(int argc, char** argv) {
    if (NeedsExtras(argc, argv)) {
        return RunInExtrasModule(argc, argv);
    }
    return RunCli(argc, argv);
}
