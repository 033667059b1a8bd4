#pragma once

#include <string>

#include "core/crypto/OpenSSLX509.h"

/// The certificate a password is sealed for, from the file the user chose,
/// and why that file gives none. Only a certificate a password can be sealed
/// for is held, so the question is asked once, not on every keystroke.
class DeviceCertificate {
public:
    /// Why no certificate is held.
    enum class Problem {
        kNone,          // one is held, or none was asked for
        kUnusableFile,  // the file holds no certificate: a reason of OpenSSLX509's reading
        kNotSealable,   // a certificate, but no password can be sealed for it
        kFailure,       // the library failed (no memory); its reason, untranslated
    };

    /// Drops what is held, then loads the certificate in the regular file at
    /// `path` (platform narrow encoding); an empty path asks for none.
    void Load(const std::string& path);
    /// Drops what is held: as though the file could not be read for the
    /// system's `error`.
    void RefuseUnreadable(int error);
    /// Drops the certificate and the problem.
    void Reset();

    /// The certificate held; IsValid() is false while there is none.
    const OpenSSLX509& Certificate() const { return m_certificate; }
    Problem GetProblem() const { return m_problem; }
    /// The reason that goes with the problem; empty with kNone.
    const std::string& Reason() const { return m_reason; }

private:
    void Refuse(Problem problem, std::string reason);

    OpenSSLX509 m_certificate;
    Problem m_problem = Problem::kNone;
    std::string m_reason;
};
