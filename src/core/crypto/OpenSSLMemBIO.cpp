/*
 * Collects bytes in a memory BIO and copies them out; the buffer itself stays the BIO's, and an
 * empty one gives an empty vector.
 */
#include "core/crypto/OpenSSLMemBIO.h"

OpenSSLMemBIO::OpenSSLMemBIO() {
    Create();
}

void OpenSSLMemBIO::Create() {
    Hold(BIO_new(BIO_s_mem()));
}

std::vector<unsigned char> OpenSSLMemBIO::GetContents() const {
    BUF_MEM* buffer = nullptr;
    BIO_get_mem_ptr(GetBIO(), &buffer);
    if (buffer == nullptr || buffer->length == 0) {
        return {};
    }
    const auto* data = reinterpret_cast<const unsigned char*>(buffer->data);
    return std::vector<unsigned char>(data, data + buffer->length);
}
