/*
 * Resolves certificate paths against the manifest's folder and loads each resolved path once, for
 * all threads. Get finds or makes the entry under a lock, then loads it outside; a failure is kept
 * as the entry's `fault` and not tried again.
 */
#include "core/sheet/SheetCertificates.h"

#include <cstdlib>
#include <ctime>

#include "core/crypto/OpenSSLX509.h"
#include "core/util/Printable.h"
#include "core/util/SecureWipe.h"

namespace {

void Load(const std::string& path, SheetCertificate& cert) {
    Result<std::string> bytes = OpenSSLX509::ReadFile(path, OpenSSLX509::Source::kRegularFile);
    // The file may be a private key chosen by mistake: its bytes go.
    std::string none;
    // The wipe needs a string to refer to even when reading failed, hence `none`.
    const ScopedWipe<std::string> wipe(bytes ? bytes.Value() : none);
    OpenSSLX509 x509;
    const Status loaded =
        bytes ? x509.LoadFromMemory(bytes.Value().data(), bytes.Value().size()) : bytes.GetStatus();
    if (!loaded) {
        cert.fault = "cannot read certificate " + Quoted(path) + ": " + loaded.Reason();
        return;
    }
    const Status sealable = x509.CheckSealable();
    if (!sealable) {
        cert.fault = "certificate " + Quoted(path) + ": " + sealable.Reason();
        return;
    }
    // A copy, because the wipe clears the original on return.
    cert.bytes = bytes.Value();
    cert.thumbprint = x509.FormatThumbprint();
    cert.warnings = EncryptionStatus::WarningsFor(x509, std::time(nullptr));
}

}  // namespace

std::string SheetCertificates::FolderOf(const std::string& manifest) {
    std::string folder = manifest;
    // If the path cannot be resolved, it is used as given; without a slash the folder is empty.
    if (char* real = ::realpath(manifest.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string SheetCertificates::PathOf(const std::string& folder, const std::string& certificate) {
    if (certificate.empty() || certificate[0] == '/') {
        return certificate;
    }
    return folder + certificate;
}

const SheetCertificate& SheetCertificates::Get(const std::string& certificate) {
    const std::string path = PathOf(m_folder, certificate);
    SheetCertificate* cert = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<SheetCertificate>& slot = m_certs[path];
        if (!slot) {
            slot = std::make_unique<SheetCertificate>();
        }
        cert = slot.get();
    }
    // Other files can load meanwhile; threads wanting this one wait here. The entry stays put, as
    // the map holds only a pointer to it.
    std::call_once(cert->once, [&] { Load(path, *cert); });
    return *cert;
}
