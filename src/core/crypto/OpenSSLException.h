#pragma once

#include <exception>
#include <string>

/// The one exception type of the crypto holders: a failure that cannot be
/// answered with a false result (an allocation, a seal step).
class OpenSSLException : public std::exception {
public:
    explicit OpenSSLException(std::string message);

    const char* what() const noexcept override;

private:
    std::string m_message;
};
