#include "cli/SheetCommand.h"

#include <algorithm>
#include <utility>

#include "cli/CommandLine.h"
#include "core/barcode/PrintedModules.h"
#include "core/barcode/QRCodeEncoder.h"
#include "core/crypto/OpenSSLException.h"
#include "core/crypto/OpenSSLX509.h"
#include "core/crypto/SealContent.h"
#include "core/output/FindFontFile.h"
#include "core/sheet/SheetLayout.h"
#include "core/sheet/SheetManifest.h"
#include "core/sheet/SheetPdf.h"
#include "core/sheet/SheetReadBack.h"
#include "core/util/AtomicFile.h"
#include "core/util/SecureWipe.h"

namespace {

/// Labels are read back at a common printer resolution.
constexpr int kReadBackDpi = 300;

/// One device on its way to a label.
struct Device {
    const ManifestDevice* entry = nullptr;
    std::vector<unsigned char> envelope;
    std::string thumbprint;
    bool generated = false;
};

std::string CertificatePath(const std::string& manifest, const std::string& certificate) {
    const std::size_t slash = manifest.rfind('/');
    if (certificate.empty() || certificate[0] == '/' || slash == std::string::npos) {
        return certificate;
    }
    return manifest.substr(0, slash + 1) + certificate;
}

/// A CSV field, quoted where it must be.
std::string CsvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos && !field.empty() &&
        field.front() != ' ' && field.back() != ' ') {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string OneLine(std::string thumbprint) {
    thumbprint.erase(std::remove(thumbprint.begin(), thumbprint.end(), '\n'), thumbprint.end());
    return thumbprint;
}

void FailWith(const std::vector<std::string>& faults) {
    if (faults.empty()) {
        return;
    }
    // RunCli prefixes the first line; the others get the same prefix here.
    std::string message = faults.front();
    for (std::size_t i = 1; i < faults.size(); ++i) {
        message += "\nquorell-cli: " + faults[i];
    }
    throw CliFailure(message);
}

}  // namespace

void MakeSheet(const SheetRequest& request, CliExtras& extras) {
    const Result<double> size = SheetLayout::ParseLength(request.size, "");
    if (!size) {
        throw UsageError("--size: " + size.Reason());
    }
    const Result<double> minModule = SheetLayout::ParseLength(request.minModule, "mm");
    if (!minModule) {
        throw UsageError("--min-module: " + minModule.Reason());
    }
    const Result<SheetLayout::Paper> paper =
        SheetLayout::PaperNamed(request.paper.empty() ? SheetLayout::LocalePaper() : request.paper);
    if (!paper) {
        throw UsageError("--paper: " + paper.Reason());
    }
    const Result<SheetLayout> layout = SheetLayout::Make(paper.Value(), size.Value());
    if (!layout) {
        throw CliFailure(layout.Reason());
    }
    const Result<std::vector<ManifestDevice>> manifest = SheetManifest::Read(request.manifest);
    if (!manifest) {
        throw CliFailure(manifest.Reason());
    }
    // The names are what the labels are for: no sheet without them.
    const Result<std::string> font = FindCaptionFont();
    if (!font) {
        throw CliFailure(font.Reason());
    }

    const std::vector<ManifestDevice>& entries = manifest.Value();
    std::size_t missing = 0;
    for (const ManifestDevice& entry : entries) {
        missing += entry.password ? 0 : 1;
    }
    std::vector<std::string> generated;
    const ScopedWipe<std::vector<std::string>> wipeGenerated(generated);
    if (missing > 0) {
        generated = extras.Generate(request.classes, request.length, static_cast<int>(missing));
    }

    std::vector<std::string> faults;
    std::vector<Device> devices;
    std::vector<SheetLabel> labels;
    std::size_t nextGenerated = 0;
    for (const ManifestDevice& entry : entries) {
        const std::string device =
            "device '" + entry.name + "' (line " + std::to_string(entry.line) + "): ";
        const std::string& password = entry.password ? *entry.password : generated[nextGenerated++];
        const std::string certPath = CertificatePath(request.manifest, entry.certificate);
        OpenSSLX509 cert;
        const Status loaded = cert.LoadFromFile(certPath);
        if (!loaded) {
            faults.push_back(device + "cannot read certificate '" + certPath +
                             "': " + loaded.Reason());
            continue;
        }
        const Status sealable = cert.CheckSealable();
        if (!sealable) {
            faults.push_back(device + "certificate '" + certPath + "': " + sealable.Reason());
            continue;
        }
        Device sealed;
        sealed.entry = &entry;
        sealed.generated = !entry.password;
        try {
            sealed.envelope = SealBytes(password, cert.GetX509());
        } catch (const OpenSSLException& e) {
            faults.push_back(device + "cannot seal the password: " + e.what());
            continue;
        }
        QRCodeEncoder encoder;
        if (!encoder.SetBinaryData(sealed.envelope.data(),
                                   static_cast<std::uint32_t>(sealed.envelope.size()))) {
            faults.push_back(device + "the sealed password (" +
                             std::to_string(sealed.envelope.size()) +
                             " bytes) is too large for a QR code");
            continue;
        }
        SheetLabel label{encoder.GetModules(), entry.name, cert.FormatThumbprint()};
        const double module = layout.Value().ModuleSize(label.modules.width);
        if (module < minModule.Value()) {
            faults.push_back(
                "label '" + entry.name + "': modules would be " + PrintedModules::Format(module) +
                "; use --size " +
                std::to_string(SheetLayout::SmallestLabel(label.modules.width, minModule.Value())) +
                "mm or more");
            continue;
        }
        sealed.thumbprint = label.thumbprint;
        devices.push_back(std::move(sealed));
        labels.push_back(std::move(label));
    }
    FailWith(faults);

    // What will be printed is what was sealed, read by a decoder of its own.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string label = "label '" + labels[i].caption + "': ";
        const Result<LabelImage> image =
            SheetPdf::Render(labels[i], layout.Value(), font.Value(), kReadBackDpi);
        if (!image) {
            faults.push_back(label + image.Reason());
            continue;
        }
        const Result<std::vector<unsigned char>> read = SheetReadBack::Decode(image.Value());
        if (!read) {
            faults.push_back(label + "its barcode cannot be read back: " + read.Reason());
        } else if (read.Value() != devices[i].envelope) {
            faults.push_back(label + "its barcode reads back other bytes than were sealed");
        }
    }
    FailWith(faults);

    const Result<std::string> pdf = SheetPdf::Write(labels, layout.Value(), font.Value());
    if (!pdf) {
        throw CliFailure(pdf.Reason());
    }
    // The record first: a sheet whose generated passwords were lost could
    // not be used, a record of a sheet that failed does no harm.
    if (!request.record.empty()) {
        std::string record = "name,thumbprint,password\n";
        const ScopedWipe<std::string> wipeRecord(record);
        nextGenerated = 0;
        for (const Device& device : devices) {
            record += CsvField(device.entry->name) + "," + OneLine(device.thumbprint) + ",";
            if (device.generated) {
                record += CsvField(generated[nextGenerated++]);
            }
            record += "\n";
        }
        const Status written =
            AtomicFile::Write(request.record, record.data(), record.size(),
                              AtomicFile::Sync::kDurable, AtomicFile::Access::kOwnerOnly);
        if (!written) {
            throw CliFailure("cannot write '" + request.record + "': " + written.Reason());
        }
    }
    const Status written = AtomicFile::Write(request.output, pdf.Value().data(), pdf.Value().size(),
                                             AtomicFile::Sync::kFast);
    if (!written) {
        throw CliFailure("cannot write '" + request.output + "': " + written.Reason());
    }
}
