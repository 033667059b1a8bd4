#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <openssl/x509.h>

#include "core/crypto/EncryptionStatus.h"
#include "core/crypto/OpenSSLX509.h"
#include "core/sheet/SheetCaption.h"
#include "core/sheet/SheetLayout.h"
#include "core/sheet/SheetManifest.h"
#include "core/sheet/SheetPdf.h"
#include "core/util/Result.h"

/// What every label of one sheet is held to.
struct SheetRules {
    SheetLayout layout;
    double minModule = 0;  // millimetres
    /// Print names the caption font cannot draw, or only too small to read.
    bool allowUnreadableCaptions = false;
};

/// A certificate file as read once for every device that names it.
struct SheetCertificate {
    std::once_flag once;
    std::string fault;  // why it cannot be sealed for, after the path
    std::string bytes;  // the file, for each thread's own parse
    std::string thumbprint;
    std::vector<EncryptionStatus::Warning> warnings;  // sealed for all the same
};

/// The certificates of one sheet, each file read and checked once,
/// whichever thread asks first.
class SheetCertificates {
public:
    /// Relative paths are taken from `folder`, which ends in a slash.
    explicit SheetCertificates(std::string folder) : m_folder(std::move(folder)) {}

    /// Where the manifest's `certificate` is.
    static std::string PathOf(const std::string& folder, const std::string& certificate);
    const SheetCertificate& Get(const std::string& certificate);

private:
    const std::string m_folder;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<SheetCertificate>> m_certs;
};

/// One device made into a label, or the fault that stopped it. Faults are
/// whole lines, "device 'lobby-1' (line 2): ...".
struct SheetMade {
    std::string fault;      // sealing, encoding, sizing or the name
    std::string readFault;  // the label's read-back
    std::vector<std::string> warnings;
    SheetLabel label;
    std::vector<unsigned char> envelope;  // what the label's barcode carries
};

/// Makes one device's label at a time: seals its password, encodes it,
/// checks the modules' size and the caption, draws the label and reads it
/// back. Each thread uses its own: OpenSSL objects and FreeType faces are
/// not shared.
class SheetJob {
public:
    /// Labels are read back at a common printer resolution.
    static constexpr int kReadBackDpi = 300;

    /// Reasons: the caption font's, "...: no sheet is made without the
    /// devices' names", or the drawing's.
    static Result<SheetJob> Open(const SheetRules& rules, SheetCertificates& certificates,
                                 const std::string& fontPath);

    /// The label of `device` carrying `password`; with `draw` false (the
    /// sheet has failed already) it is only checked, not drawn.
    SheetMade Make(const ManifestDevice& device, const std::string& password, bool draw);

private:
    SheetJob(const SheetRules& rules, SheetCertificates& certificates);
    /// This thread's parse of `cert`; null when it fails.
    X509* Parsed(const SheetCertificate& cert);
    std::string SizeFault(const std::string& name, int modules) const;
    std::string CaptionFault(const std::string& name) const;
    std::string ReadBackFault(const SheetMade& made) const;

    SheetRules m_rules;
    SheetCertificates* m_certificates;
    std::unique_ptr<SheetPdf> m_drawing;
    std::optional<SheetCaption> m_caption;
    std::map<const SheetCertificate*, std::unique_ptr<OpenSSLX509>> m_parsed;
    /// A handful of certificates are kept parsed.
    static constexpr std::size_t kKeptCertificates = 256;
};
