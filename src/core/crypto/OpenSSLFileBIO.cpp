/*
 * Opens files through a BIO made anew for each open, so no earlier file lingers.
 */
#include "core/crypto/OpenSSLFileBIO.h"

OpenSSLFileBIO::OpenSSLFileBIO() {
    Create();
}

void OpenSSLFileBIO::Create() {
    Free();
    Hold(BIO_new(BIO_s_file()));
}

bool OpenSSLFileBIO::OpenForReading(const std::string& path) {
    Create();
    return BIO_read_filename(GetBIO(), path.c_str()) > 0;
}
