/*
 * Both ways of closing run once: Close() forgets the descriptor first, so the destructor then
 * skips it.
 */
#include "core/util/Descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

Descriptor::~Descriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

Status Descriptor::Close() {
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 ? Status::Ok() : Status::Failure(std::strerror(errno));
}
