#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "core/crypto/OpenSSLX509.h"
#include "core/sheet/SheetCaption.h"
#include "core/sheet/SheetCertificates.h"
#include "core/sheet/SheetCheckImage.h"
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
/// checks the modules' size and the caption, and reads the barcode back. Each thread uses its own:
/// OpenSSL objects and FreeType faces are not shared.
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
    std::string ReadBackFault(const SheetMade& made);

    SheetRules m_rules;
    SheetCertificates* m_certificates;
    std::optional<SheetCaption> m_caption;
    GreyImage m_checkImage;  // each label's, in the same memory
    std::map<const SheetCertificate*, std::unique_ptr<OpenSSLX509>> m_parsed;
    /// A handful of certificates are kept parsed.
    static constexpr std::size_t kKeptCertificates = 256;
};
