#include "support/BarcodeWitness.h"

#include "support/TestSupport.h"

namespace testsupport {

std::string DecodeBarcode(const std::string& imagePath) {
    // In binary mode zbarimg prints the payload exactly, with no line end.
    // Only QR is enabled: random envelope bytes now and then hold a pattern
    // that zbar also reads as a 1-D code, whose digits it would append.
    const CommandResult r = Run("zbarimg --raw -q -Sdisable -Sqrcode.enable -Sbinary " +
                                Quote(imagePath) + " 2>/dev/null");
    return r.exitCode == 0 ? r.out : std::string();
}

}  // namespace testsupport
