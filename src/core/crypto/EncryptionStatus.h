#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "core/crypto/DeviceCertificate.h"

/// What the window says of encryption, from the switch and the device
/// certificate alone; the password never changes it. Texts are as written,
/// for the window to look up in its language.
class EncryptionStatus {
public:
    /// How the status is marked.
    enum class Level {
        kOff,      // no encryption asked for: the theme's own colours
        kReady,    // seals for the certificate
        kCaution,  // seals, but the device may refuse the certificate
        kBlocked,  // encryption asked for, and nothing to seal for
    };

    /// A line under the status while sealing: a fixed text for the window
    /// to look up in its language, and for the one that names the
    /// certificate used, what its two "%s" stand for.
    struct Warning {
        const char* text;
        std::string subject;     // empty unless `text` holds "%s"
        std::string thumbprint;  // on one line
        /// The line as written, subject and thumbprint in place: quorell-cli's.
        std::string AsWritten() const;
    };

    /// The status for the switch at `encrypt` with `device` loaded, at `now`
    /// (an expired certificate still seals, with a warning).
    static EncryptionStatus Of(bool encrypt, const DeviceCertificate& device, std::time_t now);

    /// What a password sealed for `certificate` at `now` is sealed with a
    /// warning for: the window's amber lines, which quorell-cli prints too.
    static std::vector<Warning> WarningsFor(const OpenSSLX509& certificate, std::time_t now);

    Level GetLevel() const { return m_level; }
    /// The first line(s): "Password WILL NOT be encrypted." and the like.
    const char* Text() const { return m_text; }
    /// The thumbprint that follows Text() while sealing; empty otherwise.
    const std::string& Thumbprint() const { return m_thumbprint; }
    /// Each a line under the rest, while sealing.
    const std::vector<Warning>& Warnings() const { return m_warnings; }
    /// Why there is nothing to seal for, while kBlocked; kNone when no file
    /// was chosen.
    DeviceCertificate::Problem GetProblem() const { return m_problem; }
    const std::string& Reason() const { return m_reason; }

private:
    EncryptionStatus() = default;

    Level m_level = Level::kOff;
    const char* m_text = "";
    std::string m_thumbprint;
    std::vector<Warning> m_warnings;
    DeviceCertificate::Problem m_problem = DeviceCertificate::Problem::kNone;
    std::string m_reason;
};
