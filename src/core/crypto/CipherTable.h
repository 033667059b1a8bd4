#pragma once

#include <string>

#include <openssl/evp.h>

/// Returns the content cipher listed under `name` ("3DES", "DES-EDE",
/// "RC2-40", "RC2-128", "RC2-64", "AES-128", "AES-192", "AES-256"; exact
/// case and spelling), or nullptr for any other name.
const EVP_CIPHER* GetCipherByName(const std::string& name);
