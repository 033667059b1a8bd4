/*
 * Turns the encryption switch and the certificate held into one status for display. The cases are
 * tested in order: switch off, then no certificate, and each returns at once; past both, sealing
 * goes ahead and caveats only add warnings.
 */
#include "core/crypto/EncryptionStatus.h"

#include "core/util/Translatable.h"

EncryptionStatus EncryptionStatus::Of(bool encrypt, const DeviceCertificate& device,
                                      std::time_t now) {
    EncryptionStatus status;
    const OpenSSLX509& certificate = device.Certificate();
    // Tested before the certificate, so a file that failed to load is not reported while
    // encryption is off.
    if (!encrypt) {
        status.m_text = Translatable("Password WILL NOT be encrypted.");
        return status;
    }
    // IsValid only says a certificate is held: an expired one is "valid"
    // here and still seals, with a warning.
    if (!certificate.IsValid()) {
        status.m_level = Level::kBlocked;
        status.m_text = Translatable("Choose a valid certificate to encrypt the password.");
        status.m_problem = device.GetProblem();
        status.m_reason = device.Reason();
        return status;
    }
    status.m_level = Level::kReady;
    status.m_text =
        Translatable("Password will be encrypted. Encryption Certificate Thumbprint:\n");
    status.m_thumbprint = certificate.FormatThumbprint();
    const OpenSSLX509::Caveats caveats = certificate.GetCaveats(now);
    if (caveats.expired) {
        status.m_warnings.push_back(Translatable("Warning: this certificate has expired."));
    }
    if (caveats.noKeyEncipherment) {
        status.m_warnings.push_back(
            Translatable("Warning: this certificate's key usage does not allow key encipherment."));
    }
    // The level follows from the list, so one caveat or both give the same kCaution.
    if (!status.m_warnings.empty()) {
        status.m_level = Level::kCaution;
    }
    return status;
}
