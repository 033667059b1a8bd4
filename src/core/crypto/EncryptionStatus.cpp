/*
 * Decides what is said about encryption from the switch, the loaded device certificate and the
 * given time. The status is built in one pass that returns early when encryption is off or no
 * certificate is held, leaving the remaining fields at their defaults. Only a held certificate is
 * examined for caveats, and these become warnings that lower the level without blocking. Texts
 * stay untranslated, with values kept beside them, so a caller can look the text up before filling
 * it in.
 */
#include "core/crypto/EncryptionStatus.h"

#include <algorithm>

#include "core/util/Translatable.h"

namespace {

// Keeps the pointer, not a copy, so `text` must outlive the warning, as a string literal does.
EncryptionStatus::Warning Fixed(const char* text) {
    return {text, {}, {}};
}

}  // namespace

std::string EncryptionStatus::Warning::AsWritten() const {
    std::string line = text;
    std::size_t at = 0;
    for (const std::string* value : {&subject, &thumbprint}) {
        at = line.find("%s", at);
        if (at == std::string::npos) {
            break;
        }
        line.replace(at, 2, *value);
        // Stepping past the inserted value keeps a "%s" inside it from being taken for the next
        // placeholder: with subject "CN=%s", the thumbprint still lands in its own place.
        at += value->size();
    }
    return line;
}

std::vector<EncryptionStatus::Warning> EncryptionStatus::WarningsFor(const OpenSSLX509& certificate,
                                                                     std::time_t now) {
    std::vector<Warning> warnings;
    const OpenSSLX509::Caveats caveats = certificate.GetCaveats(now);
    // The caveats are tested independently, so one certificate can collect several warnings,
    // listed in this order.
    if (caveats.expired) {
        warnings.push_back(Fixed(Translatable("Warning: this certificate has expired.")));
    }
    if (caveats.notYetValid) {
        warnings.push_back(Fixed(Translatable("Warning: this certificate is not valid yet.")));
    }
    if (caveats.noKeyEncipherment) {
        warnings.push_back(Fixed(Translatable(
            "Warning: this certificate's key usage does not allow key encipherment.")));
    }
    if (caveats.noKeyAgreement) {
        warnings.push_back(Fixed(
            Translatable("Warning: this certificate's key usage does not allow key agreement.")));
    }
    if (caveats.shortKey) {
        warnings.push_back(
            Fixed(Translatable("Warning: this certificate's RSA key is shorter than 2048 bits.")));
    }
    if (caveats.moreInFile) {
        std::string thumbprint = certificate.FormatThumbprint();
        // Line breaks are taken out because the thumbprint sits in the middle of a sentence here;
        // the status itself keeps the formatted form.
        thumbprint.erase(std::remove(thumbprint.begin(), thumbprint.end(), '\n'), thumbprint.end());
        warnings.push_back({Translatable("Warning: this file holds more than one certificate; the "
                                         "one used is %s, thumbprint %s."),
                            certificate.FormatSubject(), thumbprint});
    }
    return warnings;
}

EncryptionStatus EncryptionStatus::Of(bool encrypt, const DeviceCertificate& device,
                                      std::time_t now) {
    EncryptionStatus status;
    const OpenSSLX509& certificate = device.Certificate();
    if (!encrypt) {
        status.m_text = Translatable("Password WILL NOT be encrypted.");
        return status;
    }
    // IsValid only says a certificate is held: an expired one is "valid"
    // here and still seals, with a warning.
    if (!certificate.IsValid()) {
        status.m_level = Level::kBlocked;
        status.m_text = Translatable("Choose a valid certificate to encrypt the password.");
        // An empty path also ends up here, with kNone and no reason, since nothing was refused.
        status.m_problem = device.GetProblem();
        status.m_reason = device.Reason();
        return status;
    }
    status.m_level = Level::kReady;
    status.m_text =
        Translatable("Password will be encrypted. Encryption Certificate Thumbprint:\n");
    status.m_thumbprint = certificate.FormatThumbprint();
    status.m_warnings = WarningsFor(certificate, now);
    if (!status.m_warnings.empty()) {
        status.m_level = Level::kCaution;
    }
    return status;
}
