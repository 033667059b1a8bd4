// Certificate files of any content, as the certificate chooser and
// quorell-cli hand them over: reading the file, loading (DER first, then
// PEM) from memory, the thumbprint, and sealing a password for whatever loads.

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/crypto/EncryptionStatus.h"
#include "core/crypto/OpenSSLException.h"
#include "core/crypto/OpenSSLInitializer.h"
#include "core/crypto/OpenSSLX509.h"
#include "core/crypto/SealContent.h"
#include "fuzz/FuzzCheck.h"

namespace {

// The window and the tool read a path: the input goes into a memory file that
// is named by its descriptor, so no disk is touched per input.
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

    // The file is read whole, then parsed from memory.
    const Result<std::string> bytes =
        OpenSSLX509::ReadFile(g_path, OpenSSLX509::Source::kRegularFile);
    FUZZ_CHECK(bytes.IsOk() == (size <= OpenSSLX509::kMaxFileSize));
    if (!bytes) {
        FUZZ_CHECK(bytes.Reason() == "too large for a certificate");
        return 0;
    }
    FUZZ_CHECK(bytes.Value() == std::string(reinterpret_cast<const char*>(data), size));

    OpenSSLX509 cert;
    const Status status = cert.LoadFromMemory(bytes.Value().data(), bytes.Value().size());
    const bool loaded = status.IsOk();
    FUZZ_CHECK(loaded == cert.IsValid());
    FUZZ_CHECK(loaded || status.Reason() == "not a DER or PEM certificate");
    const std::string thumbprint = cert.FormatThumbprint();
    if (!loaded) {
        FUZZ_CHECK(thumbprint == "Thumbprint not available.");
        return 0;
    }
    // Twenty hex digits, a line break, twenty more.
    FUZZ_CHECK(thumbprint.size() == 41 && thumbprint[20] == '\n');
    FUZZ_CHECK(IsUpperHex(thumbprint.substr(0, 20)) && IsUpperHex(thumbprint.substr(21)));

    // A certificate that loads but cannot be a recipient is an exception the
    // window and the tool both answer; anything else would escape them.
    // Only a certificate the load-time check takes is ever sealed for, and
    // whatever it warns of is a line.
    try {
        const Status sealable = cert.CheckSealable();
        for (const EncryptionStatus::Warning& warning : EncryptionStatus::WarningsFor(cert, 0)) {
            FUZZ_CHECK(!warning.AsWritten().empty());
        }
        const std::vector<unsigned char> envelope = SealBytes("fuzz password", cert.GetX509());
        FUZZ_CHECK(!envelope.empty());
        FUZZ_CHECK(sealable.IsOk());
    } catch (const OpenSSLException&) {
    }
    return 0;
}
