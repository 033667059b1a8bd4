#include "core/crypto/DeviceCertificate.h"

#include <cstring>
#include <utility>

#include "core/crypto/OpenSSLException.h"

void DeviceCertificate::Load(const std::string& path) {
    Reset();
    if (path.empty()) {
        return;
    }
    try {
        // Regular files only: a pipe or device chosen in the window must not
        // hold it.
        const Status loaded = m_certificate.LoadFromFile(path, OpenSSLX509::Source::kRegularFile);
        if (!loaded) {
            Refuse(Problem::kUnusableFile, loaded.Reason());
            return;
        }
        const Status sealable = m_certificate.CheckSealable();
        if (!sealable) {
            Refuse(Problem::kNotSealable, sealable.Reason());
        }
    } catch (const OpenSSLException& e) {
        // Only an allocation failure gets here: treat it as no certificate.
        Refuse(Problem::kFailure, e.what());
    }
}

void DeviceCertificate::RefuseUnreadable(int error) {
    Refuse(Problem::kUnusableFile, OpenSSLX509::kUnreadable + std::string(std::strerror(error)));
}

void DeviceCertificate::Reset() {
    m_certificate.Reset();
    m_problem = Problem::kNone;
    m_reason.clear();
}

void DeviceCertificate::Refuse(Problem problem, std::string reason) {
    m_certificate.Reset();
    m_problem = problem;
    m_reason = std::move(reason);
}
