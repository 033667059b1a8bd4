/*
 * Turns one manifest device and its password into a checked label. Open() sets the job up once;
 * each Make() call then takes a device through a fixed chain: look up the certificate, seal the
 * password for it, encode the sealed bytes as QR modules, then judge the module size, the caption
 * and a decoded test image. The first failure ends the chain and becomes the fault text. Parsed
 * certificates and the test image's memory are carried over from one call to the next.
 */
#include "core/sheet/SheetJob.h"

#include <cstdio>
#include <utility>

#include "core/barcode/BarcodePayload.h"
#include "core/barcode/PrintedModules.h"
#include "core/crypto/SealedPayload.h"
#include "core/sheet/SheetCheckImage.h"
#include "core/util/Printable.h"

// The certificates are kept by pointer, so they must outlive the job. m_caption is still empty
// here; Open() fills it, and CaptionFault() dereferences it without asking.
SheetJob::SheetJob(const SheetRules& rules, SheetCertificates& certificates)
    : m_rules(rules), m_certificates(&certificates) {}

Result<SheetJob> SheetJob::Open(const SheetRules& rules, SheetCertificates& certificates,
                                const std::string& fontPath) {
    Result<SheetCaption> caption = SheetCaption::Open(fontPath);
    if (!caption) {
        return Status::Failure(caption.Reason() + ": no sheet is made without the devices' names");
    }
    // The sheet will draw with the font: a job it would refuse is not made.
    const Result<std::unique_ptr<SheetPdf>> drawing = SheetPdf::Open(rules.layout, fontPath);
    // The drawing itself is dropped when the function returns; it is opened just to learn of a
    // refusal before any password is sealed.
    if (!drawing) {
        return drawing.GetStatus();
    }
    SheetJob job(rules, certificates);
    job.m_caption.emplace(std::move(caption.Value()));
    return job;
}

// Cached by the address of `cert`, not by its bytes, so a certificate must stay where it is while
// the job uses it. The pointer returned belongs to the cache and holds until a later call clears
// it.
X509* SheetJob::Parsed(const SheetCertificate& cert) {
    std::unique_ptr<OpenSSLX509>& slot = m_parsed[&cert];
    if (!slot) {
        // The lookup above has already added a slot for `cert`, so with 256 kept, a new one makes
        // 257 and all are dropped. clear() also destroys what `slot` refers to, hence the fresh
        // call, which finds one entry in the map and goes on to parse.
        if (m_parsed.size() > kKeptCertificates) {
            m_parsed.clear();
            return Parsed(cert);
        }
        slot = std::make_unique<OpenSSLX509>();
        if (!slot->LoadFromMemory(cert.bytes.data(), cert.bytes.size())) {
            return nullptr;
        }
    }
    return slot->GetX509();
}

SheetMade SheetJob::Make(const ManifestDevice& entry, const std::string& password, bool draw) {
    SheetMade made;
    const std::string device =
        "device " + Quoted(entry.name) + " (line " + std::to_string(entry.line) + "): ";
    const SheetCertificate& cert = m_certificates->Get(entry.certificate);
    if (!cert.fault.empty()) {
        made.fault = device + cert.fault;
        return made;
    }
    // It still seals, but the device may well refuse it: the window's amber.
    for (const EncryptionStatus::Warning& warning : cert.warnings) {
        made.warnings.push_back(device + warning.AsWritten());
    }
    X509* x509 = Parsed(cert);
    // A null certificate must not reach SealPayload(). Both arms give the same Result type, so the
    // one check below covers a failed parse and a failed seal.
    const Result<BarcodePayload> payload =
        x509 != nullptr ? SealPayload(password, x509)
                        : Status::Failure("the certificate cannot be parsed again");
    if (!payload) {
        made.fault = device + "cannot seal the password: " + payload.Reason();
        return made;
    }
    Result<QRCodeEncoder::Modules> modules = payload.Value().Modules();
    if (!modules) {
        made.fault = device + payload.Value().TooLarge();
        return made;
    }
    // Kept for ReadBackFault(), which compares the decoded bytes with these. Envelope and label
    // are filled before size and caption are judged, so a result with a fault may still carry
    // both; go by `fault`, not by whether they are empty.
    made.envelope = payload.Value().Envelope();
    made.label = SheetLabel{std::move(modules.Value()), entry.name, cert.thumbprint};
    // The modules were moved into the label above, so the width is read from there. SizeFault()
    // writes a whole line, while CaptionFault() gives just the reason and gets the device prefix
    // below.
    made.fault = SizeFault(entry.name, made.label.modules.width);
    if (made.fault.empty() && !m_rules.allowUnreadableCaptions) {
        const std::string caption = CaptionFault(entry.name);
        made.fault = caption.empty() ? caption : device + caption;
    }
    // Reached last, when the label has passed the other checks. The outcome goes into a field of
    // its own, which keeps an unreadable barcode apart from faults in the input.
    if (made.fault.empty() && draw) {
        made.readFault = ReadBackFault(made);
    }
    return made;
}

std::string SheetJob::SizeFault(const std::string& name, int width) const {
    const double module = m_rules.layout.ModuleSize(width);
    // A module exactly at the minimum passes.
    if (module >= m_rules.minModule) {
        return std::string();
    }
    const SheetLayout::Paper& paper = m_rules.layout.GetPaper();
    const int enough = SheetLayout::SmallestLabel(width, m_rules.minModule);
    const std::string modules =
        "label " + Quoted(name) + ": modules would be " + PrintedModules::Format(module);
    if (!m_rules.layout.Product().empty()) {
        // A product's labels hold one size only: the largest that fits.
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1f mm", m_rules.layout.LabelSize());
        return modules + "; the labels of " + Quoted(m_rules.layout.Product()) +
               " hold a barcode of " + figure + " at most, and modules of " +
               PrintedModules::Format(m_rules.minModule) + " need " + std::to_string(enough) +
               " mm: choose larger labels";
    }
    // Advice only of a size that the paper holds.
    if (enough > 0 && SheetLayout::Make(paper, enough)) {
        return modules + "; use --size " + std::to_string(enough) + "mm or more";
    }
    return modules + "; modules of " + PrintedModules::Format(m_rules.minModule) +
           " would need a label larger than " + paper.name + " paper";
}

std::string SheetJob::CaptionFault(const std::string& name) const {
    // Missing characters are reported before the size, and the first reason found is the one
    // returned. An empty string means the name passes both tests.
    const std::vector<std::string> blank = m_caption->Missing(name);
    if (!blank.empty()) {
        return "the caption font cannot draw " + CharacterList(blank) +
               " of the name; use --allow-unreadable-captions to print it so";
    }
    const double points =
        m_caption->PointSize(name, SheetLayout::kCaptionSize, m_rules.layout.LabelSize());
    if (points < SheetCaption::kMinimumPoints) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1f pt", points);
        return std::string("the name would print at ") + figure +
               ", too small to read; shorten it, use a larger --size, or "
               "--allow-unreadable-captions";
    }
    return std::string();
}

std::string SheetJob::ReadBackFault(const SheetMade& made) {
    // What will be printed is what was sealed, read by a decoder of its own
    // from the modules as the PDF's renderer places them at a printer's
    // resolution.
    const std::string label = "label " + Quoted(made.label.caption) + ": ";
    // Draw() sets every pixel anew, so nothing of the previous label stays in the reused image. A
    // 40 mm label becomes 473 pixels a side: 40 * 300 / 25.4 is 472.4, rounded up.
    SheetCheckImage::Draw(made.label.modules, m_rules.layout.LabelSize(), kReadBackDpi,
                          &m_checkImage);
    const Result<std::vector<unsigned char>> read = SheetCheckImage::Decode(m_checkImage);
    if (!read) {
        return label + "its barcode cannot be read back: " + read.Reason();
    }
    // A successful decode is not enough, since a symbol can be readable and still carry the wrong
    // bytes.
    if (read.Value() != made.envelope) {
        return label + "its barcode reads back other bytes than were sealed";
    }
    return std::string();
}
