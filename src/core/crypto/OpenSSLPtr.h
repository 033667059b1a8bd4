#pragma once

#include <memory>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/x509.h>

/// Frees an OpenSSL handle with the library's own free function. `auto` takes
/// free functions that return a value (BIO_free) as well as void ones.
template <typename T, auto Free>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};

using BIOPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free>>;
/// A BIO with others pushed onto it, freed together.
using BIOChainPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using ASN1ObjectPtr = std::unique_ptr<ASN1_OBJECT, Deleter<ASN1_OBJECT, ASN1_OBJECT_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using CMSPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
