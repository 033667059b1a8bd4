/*
 * Judges the bytes of one label code against manifests, records and private keys loaded
 * beforehand. The Use methods append to the shared Parts, which Check only reads, so they must be
 * finished before the first Check. Check parses the bytes as a CMS envelope: what is not one is
 * compared as a plain password, while an envelope is matched to devices by key identifier, tried
 * with each key in turn until one opens it, and its password then compared. Findings gather as
 * facts and faults on the way, and a single fault makes the verdict fail.
 */
#include "core/verify/LabelVerifier.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "core/crypto/CertificateDetails.h"
#include "core/crypto/OpenSSLPtr.h"
#include "core/crypto/OpenSSLX509.h"
#include "core/sheet/CsvFile.h"
#include "core/sheet/SheetCertificates.h"
#include "core/sheet/SheetManifest.h"
#include "core/sheet/SheetRecord.h"
#include "core/util/Printable.h"
#include "core/util/SecureWipe.h"

namespace {

using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

// Devices that share a certificate are named so far; the rest counted.
constexpr std::size_t kNamesShown = 3;

// Key files are small; anything larger is refused unparsed.
constexpr std::size_t kMaxKeyFileSize = 1 << 20;

/// No key is ever asked a password for: an encrypted one is refused.
int NoPassword(char*, int, int, void*) {
    // Given no callback, OpenSSL would prompt for the password on the terminal; a negative length
    // makes the read fail instead.
    return -1;
}

// A manifest line with its certificate's identifiers. The declared destructor leaves the type
// without moves, so when the vector of devices grows, each element is copied and the old one
// destroyed, which wipes the password it held.
struct Device {
    std::string name;
    std::string keyId;
    std::string thumbprint;  // one line, as the record holds it
    std::optional<std::string> password;

    ~Device() {
        if (password) {
            SecureWipe(*password);
        }
    }
};

// The path is kept only to name the key in a verdict. The owning pointer makes a Key movable but
// not copyable.
struct Key {
    std::string path;
    PKeyPtr key;
};

/// The password an envelope opened to, in memory that is wiped when it goes.
class Opened {
public:
    Opened() : m_bio(BIO_new(BIO_s_secmem())) {}
    BIO* Get() const { return m_bio.get(); }
    // The lengths are compared first, so that CRYPTO_memcmp never reads past the shorter text; it
    // then takes the same time wherever the bytes differ.
    bool Equals(const std::string& password) const {
        char* data = nullptr;
        const long length = BIO_get_mem_data(m_bio.get(), &data);
        return length >= 0 && static_cast<std::size_t>(length) == password.size() &&
               CRYPTO_memcmp(data, password.data(), password.size()) == 0;
    }

private:
    BIOPtr m_bio;
};

/// The key identifiers an envelope's recipients are named by; a recipient
/// named by issuer and serial number gives "".
std::vector<std::string> RecipientIds(CMS_ContentInfo* cms) {
    std::vector<std::string> ids;
    STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(cms);
    for (int i = 0; i < sk_CMS_RecipientInfo_num(infos); ++i) {
        CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
        // Starts null for each recipient, so one named by issuer and serial number leaves it null
        // and is listed as an empty string.
        ASN1_OCTET_STRING* keyId = nullptr;
        X509_NAME* issuer = nullptr;
        ASN1_INTEGER* serial = nullptr;
        // Key transport, as RSA uses it, has one identifier for each recipient info. Kinds other
        // than this and key agreement add nothing to the list.
        if (CMS_RecipientInfo_type(info) == CMS_RECIPINFO_TRANS) {
            CMS_RecipientInfo_ktri_get0_signer_id(info, &keyId, &issuer, &serial);
            ids.push_back(keyId == nullptr
                              ? std::string()
                              : CertificateDetails::ColonHex(
                                    keyId->data, static_cast<std::size_t>(keyId->length)));
        } else if (CMS_RecipientInfo_type(info) == CMS_RECIPINFO_AGREE) {
            // Key agreement, as EC uses it, can hold several encrypted keys in one recipient info,
            // and each of them names its own recipient.
            STACK_OF(CMS_RecipientEncryptedKey)* keys = CMS_RecipientInfo_kari_get0_reks(info);
            for (int k = 0; k < sk_CMS_RecipientEncryptedKey_num(keys); ++k) {
                ASN1_GENERALIZEDTIME* date = nullptr;
                CMS_OtherKeyAttribute* other = nullptr;
                CMS_RecipientEncryptedKey_get0_id(sk_CMS_RecipientEncryptedKey_value(keys, k),
                                                  &keyId, &date, &other, &issuer, &serial);
                ids.push_back(keyId == nullptr
                                  ? std::string()
                                  : CertificateDetails::ColonHex(
                                        keyId->data, static_cast<std::size_t>(keyId->length)));
            }
        }
    }
    return ids;
}

CMSPtr ParseEnvelope(const std::vector<unsigned char>& code) {
    const unsigned char* p = code.data();
    CMSPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(code.size())));
    // The parser moves p past what it read, so bytes left after the structure mean the code is not
    // an envelope. Other CMS types, such as signed data, are refused too; Check then treats the
    // code as plain text.
    if (!cms || p != code.data() + code.size() ||
        OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped) {
        return nullptr;
    }
    return cms;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : between) + part;
    }
    return text;
}

}  // namespace

// The flags are kept apart from the vectors because a manifest or record without entries still
// sets its demands: with an empty manifest, no code is sealed for one of its devices.
struct LabelVerifier::Parts {
    bool manifest = false;
    std::vector<Device> devices;
    bool record = false;
    std::vector<RecordEntry> entries;
    std::vector<Key> keys;

    /// The password `name` is expected to carry, and what says so.
    const std::string* Expected(const std::string& name, const char** source) const {
        // The record is searched before the manifest, so its password wins where both have one.
        // Entries without a password are passed over, and the first match counts. The returned
        // pointer leads into the vectors and holds only until a Use method adds to them.
        for (const RecordEntry& entry : entries) {
            if (entry.name == name && entry.password) {
                *source = "the record";
                return &*entry.password;
            }
        }
        for (const Device& device : devices) {
            if (device.name == name && device.password) {
                *source = "the manifest";
                return &*device.password;
            }
        }
        return nullptr;
    }

    /// The record's device whose password `matches`, or nullptr.
    template <typename Matches>
    const RecordEntry* RecordHolding(const Matches& matches) const {
        // The comparison is passed in, so a plain text and an opened envelope share this search.
        // Where two entries have the same password, the first is taken.
        for (const RecordEntry& entry : entries) {
            if (entry.password && matches(*entry.password)) {
                return &entry;
            }
        }
        return nullptr;
    }
};

LabelVerifier::LabelVerifier() : m_parts(std::make_unique<Parts>()) {}

// Defaulted here, where Parts is complete: the unique_ptr needs the full type to delete it.
LabelVerifier::~LabelVerifier() = default;

Status LabelVerifier::UseManifest(const std::string& path) {
    const bool piped = path == "-";
    Result<std::vector<ManifestDevice>> read =
        SheetManifest::Read(piped ? kStandardInput : path, piped);
    if (!read) {
        return read.GetStatus();
    }
    // Standard input's certificates are named from the current folder.
    const std::string folder = piped ? std::string() : SheetCertificates::FolderOf(path);
    for (ManifestDevice& entry : read.Value()) {
        const std::string certPath = SheetCertificates::PathOf(folder, entry.certificate);
        OpenSSLX509 cert;
        const Status loaded = cert.LoadFromFile(certPath);
        if (!loaded) {
            return Status::Failure("line " + std::to_string(entry.line) +
                                   " of the manifest: cannot read certificate " + Quoted(certPath) +
                                   ": " + loaded.Reason());
        }
        // A certificate without this extension gives null and so an empty keyId, which Check never
        // matches to a recipient.
        const ASN1_OCTET_STRING* keyId = X509_get0_subject_key_id(cert.GetX509());
        Device& device = m_parts->devices.emplace_back();
        device.name = entry.name;
        device.keyId = keyId == nullptr ? std::string()
                                        : CertificateDetails::ColonHex(
                                              keyId->data, static_cast<std::size_t>(keyId->length));
        device.thumbprint = cert.FormatThumbprint();
        // Check compares this text with the record's thumbprint for equality, so the line breaks
        // must go or no two would match.
        device.thumbprint.erase(
            std::remove(device.thumbprint.begin(), device.thumbprint.end(), '\n'),
            device.thumbprint.end());
        device.password = std::move(entry.password);
    }
    // Set only once every certificate has loaded; from then on a code sealed for no listed device
    // is a fault.
    m_parts->manifest = true;
    return Status::Ok();
}

Status LabelVerifier::UseRecord(const std::string& path) {
    const bool piped = path == "-";
    Result<std::vector<RecordEntry>> read = SheetRecord::Read(piped ? kStandardInput : path, piped);
    if (!read) {
        return read.GetStatus();
    }
    for (RecordEntry& entry : read.Value()) {
        // Entries are added to those of earlier calls, so several records can be used together,
        // and the earliest has precedence in Expected.
        m_parts->entries.push_back(std::move(entry));
    }
    m_parts->record = true;
    return Status::Ok();
}

Status LabelVerifier::UseKey(const std::string& path) {
    unsigned mode = 0;
    const bool piped = path == "-";
    Result<std::string> bytes =
        CsvFile::Read(piped ? kStandardInput : path, kMaxKeyFileSize, "key", &mode, piped);
    if (!bytes) {
        return bytes.GetStatus();
    }
    // Declared after the bytes, so it is destroyed before them and wipes the key's text on every
    // return below.
    const ScopedWipe<std::string> wipe(bytes.Value());
    const auto fromPem = [&] {
        const BIOPtr bio(
            BIO_new_mem_buf(bytes.Value().data(), static_cast<int>(bytes.Value().size())));
        return PKeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr));
    };
    // PEM is tried first, then DER. Each try reads from a new BIO, since the failed one has
    // already consumed its input.
    PKeyPtr key = fromPem();
    if (!key) {
        const BIOPtr bio(
            BIO_new_mem_buf(bytes.Value().data(), static_cast<int>(bytes.Value().size())));
        key.reset(d2i_PrivateKey_bio(bio.get(), nullptr));
    }
    // A failed PEM try leaves its errors in the thread's queue even when DER succeeds; left there,
    // they could be taken for those of a later call.
    ERR_clear_error();
    if (!key || (EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA &&
                 EVP_PKEY_base_id(key.get()) != EVP_PKEY_EC)) {
        return Status::Failure("cannot read key " + Quoted(path) +
                               ": not an unencrypted RSA or EC private key, PEM or DER");
    }
    m_parts->keys.push_back(Key{path, std::move(key)});
    return Status::Ok();
}

LabelVerifier::Verdict LabelVerifier::Check(const std::vector<unsigned char>& code) const {
    const Parts& parts = *m_parts;
    std::vector<std::string> facts;
    std::vector<std::string> faults;
    std::string device = "unknown device";
    // Captures by reference, so it reports what has been gathered when it is called. A plain code
    // checked against a manifest and a record that lacks it gives: unknown device: plain code:
    // FAILED: not sealed for a device; not a password of the record.
    const auto verdict = [&] {
        Verdict v;
        v.held = faults.empty();
        v.line = device + ": " + Joined(facts, ", ");
        if (!v.held) {
            v.line += ": FAILED: " + Joined(faults, "; ");
        }
        return v;
    };

    CMSPtr cms = ParseEnvelope(code);
    if (!cms) {
        facts.push_back("plain code");
        // A manifest or a key calls for a sealed code. With neither, a plain code is held to the
        // record alone, and without a record it has no fault.
        if (parts.manifest || !parts.keys.empty()) {
            faults.push_back("not sealed for a device");
        }
        if (parts.record) {
            std::string text(code.begin(), code.end());
            const ScopedWipe<std::string> wipe(text);
            const RecordEntry* entry =
                parts.RecordHolding([&](const std::string& p) { return p == text; });
            if (entry != nullptr) {
                device = Printable(entry->name);
                facts.push_back("a password of the record");
            } else {
                faults.push_back("not a password of the record");
            }
        }
        return verdict();
    }

    const std::vector<std::string> ids = RecipientIds(cms.get());
    std::vector<const Device*> named;
    for (const std::string& id : ids) {
        for (const Device& d : parts.devices) {
            // Both sides use an empty string for a missing identifier; without this test, a
            // recipient and a certificate that both lack one would match.
            if (!id.empty() && d.keyId == id) {
                named.push_back(&d);
            }
        }
    }
    std::vector<std::string> shownIds;
    for (const std::string& id : ids) {
        shownIds.push_back(id.empty() ? "a recipient without a key identifier" : id);
    }
    facts.push_back("sealed for " + (shownIds.empty() ? "no recipient" : Joined(shownIds, ", ")));
    if (!named.empty()) {
        std::vector<std::string> names;
        for (const Device* d : named) {
            // The last name shown gives way to the count, so it must be counted too: with five
            // devices the third becomes 5 - 3 + 1 = 3 more, and the text reads A or B or 3 more.
            // Exactly three are all named.
            if (names.size() == kNamesShown) {
                names.back() = std::to_string(named.size() - kNamesShown + 1) + " more";
                break;
            }
            names.push_back(Printable(d->name));
        }
        device = Joined(names, " or ");
    } else if (parts.manifest) {
        faults.push_back("sealed for no certificate of the manifest");
    }

    // Each key on an envelope of its own: a failed try leaves nothing set.
    Opened opened;
    const Key* opener = nullptr;
    for (const Key& key : parts.keys) {
        CMSPtr fresh = ParseEnvelope(code);
        // Debugging on, OpenSSL says when a key does not open it, where it
        // would otherwise hand back random bytes to blunt padding attacks.
        if (CMS_decrypt(fresh.get(), key.key.get(), nullptr, nullptr, opened.Get(),
                        CMS_BINARY | CMS_DEBUG_DECRYPT) == 1) {
            opener = &key;
            break;
        }
        // Output of a failed try must go as well as its errors, or the next key's text would be
        // appended to it and compare as different.
        ERR_clear_error();
        (void)BIO_reset(opened.Get());
    }
    if (opener != nullptr) {
        facts.push_back("opened with " + Quoted(opener->path));
    } else if (!parts.keys.empty()) {
        faults.push_back("opens with none of the keys");
    }
    // Without an opened envelope there is no password to compare, so the verdict rests on the
    // recipients and, where keys were given, on their failure.
    if (opener == nullptr) {
        return verdict();
    }

    const auto same = [&](const std::string& password) { return opened.Equals(password); };
    // Devices may share a certificate: the code is the one whose password it holds.
    bool compared = false;
    const char* differsFrom = nullptr;
    for (const Device* d : named) {
        const char* source = nullptr;
        const std::string* expected = parts.Expected(d->name, &source);
        if (expected == nullptr) {
            continue;
        }
        compared = true;
        // One match settles it: mismatches of devices sharing the certificate are dropped, and the
        // name narrows from A or B to the one that matched. No fault can have been noted by this
        // point, so the verdict holds.
        if (same(*expected)) {
            facts.push_back(std::string("matches ") + source);
            device = Printable(d->name);
            return verdict();
        }
        // Keeps the source of the first mismatch, which is reported only if no later device
        // matches.
        differsFrom = differsFrom != nullptr ? differsFrom : source;
    }
    // Reached only when no password matched. With several devices named it is open which one the
    // label belongs to, so thumbprints are compared for a single one only.
    if (named.size() == 1) {
        for (const RecordEntry& entry : parts.entries) {
            if (entry.name == named.front()->name &&
                entry.thumbprint != named.front()->thumbprint) {
                faults.push_back("the record gives it another certificate's thumbprint");
            }
        }
    }
    if (differsFrom != nullptr) {
        faults.push_back(std::string("the password differs from ") + differsFrom + "'s");
    }
    // Reached with nothing compared when no device was named or none named has an expected
    // password. The first case, usual without a manifest, searches the whole record and takes the
    // device's name from it; the second is noted as a fact and not as a fault.
    if (!compared && parts.record) {
        if (!named.empty()) {
            facts.push_back("no password in the record to compare");
        } else if (const RecordEntry* entry = parts.RecordHolding(same)) {
            device = Printable(entry->name);
            facts.push_back("a password of the record");
        } else {
            faults.push_back("not a password of the record");
        }
    }
    return verdict();
}
