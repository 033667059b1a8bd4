#pragma once

#include <string>

#include <openssl/x509.h>

#include "core/barcode/BarcodePayload.h"
#include "core/util/Result.h"

/// The payload of `password` sealed for `cert` alone, as SealBytes seals
/// it; the reason of a failure is OpenSSL's step that failed.
Result<BarcodePayload> SealPayload(const std::string& password, X509* cert);
