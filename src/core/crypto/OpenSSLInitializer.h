#pragma once

/// Process-wide OpenSSL set-up, held by the application for its whole life:
/// error strings and all ciphers and digests, no configuration file read.
/// OpenSSL 3 cleans up by itself at process exit, so the destructor does nothing.
class OpenSSLInitializer {
public:
    OpenSSLInitializer();
    OpenSSLInitializer(const OpenSSLInitializer&) = delete;
    OpenSSLInitializer& operator=(const OpenSSLInitializer&) = delete;
    ~OpenSSLInitializer() = default;
};
