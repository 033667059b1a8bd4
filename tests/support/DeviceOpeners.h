#pragma once

#include <string>
#include <vector>

/// The libraries devices open envelopes with, each run as its own program on
/// a DER envelope file with the recipient's certificate and private key.
namespace deviceopeners {

/// "openssl" (`openssl cms -decrypt`), "wolfssl" and "bouncycastle" (the
/// openers in tests/support/openers).
const std::vector<std::string>& Names();

struct Opened {
    int exitCode = -1;  // 77: this build of the library lacks a feature
    std::string content;
};

/// What opener `name` got from the envelope at `envelopePath`.
Opened Open(const std::string& name, const std::string& envelopePath, const std::string& certPath,
            const std::string& keyPath);

/// Fails the calling test unless every opener gives `expected` from the
/// envelope at `envelopePath` with the device's certificate and key.
void ExpectEveryOpenerGives(const std::string& envelopePath, const std::string& certPath,
                            const std::string& keyPath, const std::string& expected);

/// `cmsutil -D` with the certificate and key in an NSS database made for it.
Opened OpenWithNss(const std::string& envelopePath, const std::string& certPath,
                   const std::string& keyPath);

}  // namespace deviceopeners
