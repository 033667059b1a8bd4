#pragma once

#include "core/util/Result.h"

/// Owns a file descriptor: closes it when it goes, unless Close() has
/// already closed it and reported how that went.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    /// Closes now; a failed close (a write the system could not finish) is
    /// a failure with the system's reason.
    Status Close();

private:
    int m_fd;
};
