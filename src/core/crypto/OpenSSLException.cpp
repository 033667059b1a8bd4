/*
 * Owns its message text, so what() stays valid while the exception lives.
 */
#include "core/crypto/OpenSSLException.h"

#include <utility>

OpenSSLException::OpenSSLException(std::string message) : m_message(std::move(message)) {}

const char* OpenSSLException::what() const noexcept {
    return m_message.c_str();
}
