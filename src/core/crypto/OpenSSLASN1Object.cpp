#include "core/crypto/OpenSSLASN1Object.h"

#include <openssl/objects.h>

bool OpenSSLASN1Object::FromText(const std::string& text) {
    // 1: numeric form only, no lookup of short or long names.
    m_object.reset(OBJ_txt2obj(text.c_str(), 1));
    return m_object != nullptr;
}
