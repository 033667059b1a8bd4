// Certificate files of any content, as the certificate chooser and
// quorell-cli hand them over: loading (DER first, then PEM), the thumbprint,
// and sealing a password for whatever loads.

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/crypto/OpenSSLException.h"
#include "core/crypto/OpenSSLInitializer.h"
#include "core/crypto/OpenSSLX509.h"
#include "core/crypto/SealContent.h"
#include "fuzz/FuzzCheck.h"

namespace {

// Loading reads a path: the input goes into a memory file that is named by
// its descriptor, so no disk is touched per input.
int g_file = -1;
std::string g_path;

bool IsUpperHex(const std::string& text) {
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) ||
            std::islower(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static OpenSSLInitializer openssl;
    g_file = ::memfd_create("certificate", MFD_CLOEXEC);
    FUZZ_CHECK(g_file >= 0);
    g_path = "/proc/self/fd/" + std::to_string(g_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZ_CHECK(::ftruncate(g_file, 0) == 0);
    FUZZ_CHECK(::pwrite(g_file, data, size, 0) == static_cast<ssize_t>(size));

    OpenSSLX509 cert;
    const Status loaded = cert.LoadFromFile(g_path);
    FUZZ_CHECK(loaded.IsOk() == cert.IsValid());
    const std::string thumbprint = cert.FormatThumbprint();
    if (!loaded) {
        // The file is always readable: only its content can be at fault.
        FUZZ_CHECK(loaded.Reason() == "not a DER or PEM certificate");
        FUZZ_CHECK(thumbprint == "Thumbprint not available.");
        return 0;
    }
    // Twenty hex digits, a line break, twenty more.
    FUZZ_CHECK(thumbprint.size() == 41 && thumbprint[20] == '\n');
    FUZZ_CHECK(IsUpperHex(thumbprint.substr(0, 20)) && IsUpperHex(thumbprint.substr(21)));

    // A certificate that loads but cannot be a recipient is an exception the
    // window and the tool both answer; anything else would escape them.
    try {
        const std::vector<unsigned char> envelope = SealBytes("fuzz password", cert.GetX509());
        FUZZ_CHECK(!envelope.empty());
    } catch (const OpenSSLException&) {
    }
    return 0;
}
