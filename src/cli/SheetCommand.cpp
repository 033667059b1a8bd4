#include "cli/SheetCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <utility>

#include "cli/CommandLine.h"
#include "core/barcode/PrintedModules.h"
#include "core/barcode/QRCodeEncoder.h"
#include "core/crypto/OpenSSLException.h"
#include "core/crypto/OpenSSLX509.h"
#include "core/crypto/SealContent.h"
#include "core/output/FindFontFile.h"
#include "core/output/OutputDefaults.h"
#include "core/sheet/SheetCaption.h"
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

/// What a spreadsheet takes for the start of a formula.
bool StartsFormula(const std::string& field) {
    return !field.empty() && std::string("=+-@\t\r").find(field.front()) != std::string::npos;
}

/// The folder the manifest really is in, links resolved, with a slash.
std::string ManifestFolder(const std::string& manifest) {
    std::string folder = manifest;
    if (char* real = ::realpath(manifest.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string CertificatePath(const std::string& folder, const std::string& certificate) {
    if (certificate.empty() || certificate[0] == '/') {
        return certificate;
    }
    return folder + certificate;
}

/// A CSV field, quoted where it must be. One that a spreadsheet would take
/// for a formula gets an apostrophe in front, which spreadsheets show as
/// text; generated passwords never start so, and so read back exactly.
std::string CsvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos && !field.empty() &&
        field.front() != ' ' && field.back() != ' ' && !StartsFormula(field)) {
        return field;
    }
    std::string quoted = StartsFormula(field) ? "\"'" : "\"";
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

std::string Quoted(const std::string& path) {
    return "'" + SheetManifest::Printable(path) + "'";
}

/// The sheet, the record, the manifest and each certificate must be
/// different files: a write over any of them would lose what it holds.
void CheckDistinct(const SheetRequest& request, const std::string& output,
                   const std::vector<ManifestDevice>& entries, const std::string& folder) {
    struct Written {
        const char* option;
        const std::string& path;
        const std::string& shown;
    };
    std::vector<Written> written = {{"-o", output, request.output}};
    if (!request.record.empty()) {
        if (AtomicFile::IsSameFile(output, request.record)) {
            throw CliFailure("-o " + Quoted(request.output) + " and --record " +
                             Quoted(request.record) + " are one file; give each its own");
        }
        written.push_back({"--record", request.record, request.record});
    }
    for (const Written& w : written) {
        const std::string what = std::string(w.option) + " " + Quoted(w.shown);
        if (AtomicFile::IsSameFile(w.path, request.manifest)) {
            throw CliFailure(what + " is the manifest; give it a file of its own");
        }
        for (const ManifestDevice& entry : entries) {
            if (AtomicFile::IsSameFile(w.path, CertificatePath(folder, entry.certificate))) {
                throw CliFailure(what + " is the certificate of device " + Quoted(entry.name) +
                                 " (line " + std::to_string(entry.line) +
                                 "); give it a file of its own");
            }
        }
    }
}

/// Generated passwords that a spreadsheet would not take for a formula,
/// drawn again where one would be.
std::vector<std::string> GeneratePlain(CliExtras& extras, const SheetRequest& request,
                                       std::size_t count) {
    std::vector<std::string> passwords =
        extras.Generate(request.classes, request.length, static_cast<int>(count));
    // From the full pool 4 in 94 are drawn again; only a pool of such
    // characters alone, or nearly, runs out of rounds.
    for (int round = 0; round < 64; ++round) {
        std::size_t again = 0;
        for (const std::string& password : passwords) {
            again += StartsFormula(password) ? 1 : 0;
        }
        if (again == 0) {
            return passwords;
        }
        std::vector<std::string> more =
            extras.Generate(request.classes, request.length, static_cast<int>(again));
        const ScopedWipe<std::vector<std::string>> wipeMore(more);
        std::size_t next = 0;
        for (std::string& password : passwords) {
            if (StartsFormula(password)) {
                SecureWipe(password);
                password.swap(more[next++]);
            }
        }
    }
    SecureWipe(passwords);
    throw CliFailure(
        "generated passwords cannot avoid starting with = + - or @, which spreadsheets take for "
        "a formula: allow more characters");
}

/// The reason a length option is refused, with its unit.
void CheckLength(const char* option, const Result<double>& length) {
    if (!length) {
        throw UsageError(std::string(option) + ": " + length.Reason());
    }
}

}  // namespace

void MakeSheet(const SheetRequest& request, CliExtras& extras) {
    const Result<double> size = SheetLayout::ParseLength(request.size, "");
    CheckLength("--size", size);
    const Result<double> minModule = SheetLayout::ParseLength(request.minModule, "mm");
    CheckLength("--min-module", minModule);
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
        throw CliFailure(std::string("the caption font ") + OutputDefaults::kCaptionFont +
                         ".otf is missing beside quorell-cli: no sheet is made without the "
                         "devices' names");
    }
    const Result<SheetCaption> captions = SheetCaption::Open(font.Value());
    if (!captions) {
        throw CliFailure(captions.Reason() + ": no sheet is made without the devices' names");
    }
    const std::vector<ManifestDevice>& entries = manifest.Value();
    const std::string folder = ManifestFolder(request.manifest);
    // "-" is standard output, as /dev/stdout is.
    const std::string output = request.output == "-" ? "/dev/stdout" : request.output;
    const std::string sheetName =
        request.output == "-" ? "to standard output" : Quoted(request.output);
    // What a failure leaves: the files as they were.
    std::vector<std::string> kept;
    if (request.output != "-") {
        kept.push_back(Quoted(request.output));
    }
    if (!request.record.empty()) {
        kept.push_back(Quoted(request.record));
    }
    const std::string unchanged = kept.empty() ? "nothing was written"
                                  : kept.size() == 1
                                      ? kept[0] + " is as it was"
                                      : kept[0] + " and " + kept[1] + " are as they were";
    CheckDistinct(request, output, entries, folder);

    // Both files are started now, so a place that cannot be written is
    // known before any password is drawn; neither is named until both are whole.
    const AtomicFile::Sync sync =
        request.record.empty() ? AtomicFile::Sync::kFast : AtomicFile::Sync::kDurable;
    Result<AtomicFile::Staged> sheetFile = AtomicFile::Staged::Open(output, sync);
    if (!sheetFile) {
        throw CliFailure("cannot write " + sheetName + ": " + sheetFile.Reason() + "; " +
                         unchanged);
    }
    std::optional<Result<AtomicFile::Staged>> recordFile;
    if (!request.record.empty()) {
        recordFile.emplace(AtomicFile::Staged::Open(request.record, AtomicFile::Sync::kDurable,
                                                    AtomicFile::Access::kOwnerOnly));
        if (!*recordFile) {
            throw CliFailure("cannot write " + Quoted(request.record) + ": " +
                             recordFile->Reason() + "; " + unchanged);
        }
    }

    std::size_t missing = 0;
    for (const ManifestDevice& entry : entries) {
        missing += entry.password ? 0 : 1;
    }
    std::vector<std::string> generated;
    const ScopedWipe<std::vector<std::string>> wipeGenerated(generated);
    if (missing > 0) {
        generated = GeneratePlain(extras, request, missing);
    }

    std::vector<std::string> faults;
    std::vector<Device> devices;
    std::vector<SheetLabel> labels;
    std::size_t nextGenerated = 0;
    const std::time_t now = std::time(nullptr);
    for (const ManifestDevice& entry : entries) {
        const std::string device =
            "device " + Quoted(entry.name) + " (line " + std::to_string(entry.line) + "): ";
        const std::string& password = entry.password ? *entry.password : generated[nextGenerated++];
        const std::string certPath = CertificatePath(folder, entry.certificate);
        OpenSSLX509 cert;
        const Status loaded = cert.LoadFromFile(certPath);
        if (!loaded) {
            faults.push_back(device + "cannot read certificate " + Quoted(certPath) + ": " +
                             loaded.Reason());
            continue;
        }
        const Status sealable = cert.CheckSealable();
        if (!sealable) {
            faults.push_back(device + "certificate " + Quoted(certPath) + ": " + sealable.Reason());
            continue;
        }
        // It still seals, but the device may well refuse it: the window's amber.
        const OpenSSLX509::Caveats caveats = cert.GetCaveats(now);
        if (caveats.expired) {
            std::cerr << "quorell-cli: " << device << "Warning: this certificate has expired.\n";
        }
        if (caveats.noKeyEncipherment) {
            std::cerr << "quorell-cli: " << device
                      << "Warning: this certificate's key usage does not allow key "
                         "encipherment.\n";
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
            const int enough = SheetLayout::SmallestLabel(label.modules.width, minModule.Value());
            const std::string modules = "label " + Quoted(entry.name) + ": modules would be " +
                                        PrintedModules::Format(module);
            // Advice only of a size that the paper holds.
            if (enough > 0 && SheetLayout::Make(paper.Value(), enough)) {
                faults.push_back(modules + "; use --size " + std::to_string(enough) + "mm or more");
            } else {
                faults.push_back(
                    modules + "; modules of " + PrintedModules::Format(minModule.Value()) +
                    " would need a label larger than " + paper.Value().name + " paper");
            }
            continue;
        }
        if (!request.allowUnreadableCaptions) {
            const std::vector<std::string> blank = captions.Value().Missing(entry.name);
            if (!blank.empty()) {
                std::string list;
                for (const std::string& c : blank) {
                    list += (list.empty() ? "" : " ") + SheetManifest::Printable(c);
                }
                faults.push_back(device + "the caption font cannot draw " + list +
                                 " of the name; use --allow-unreadable-captions to print it so");
                continue;
            }
            const double points = captions.Value().PointSize(entry.name, SheetLayout::kCaptionSize,
                                                             layout.Value().LabelSize());
            if (points < SheetCaption::kMinimumPoints) {
                char figure[32];
                std::snprintf(figure, sizeof figure, "%.1f pt", points);
                faults.push_back(device + "the name would print at " + figure +
                                 ", too small to read; shorten it, use a larger --size, or "
                                 "--allow-unreadable-captions");
                continue;
            }
        }
        sealed.thumbprint = label.thumbprint;
        devices.push_back(std::move(sealed));
        labels.push_back(std::move(label));
    }
    FailWith(faults);

    // What will be printed is what was sealed, read by a decoder of its own.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string label = "label " + Quoted(labels[i].caption) + ": ";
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
        throw CliFailure(pdf.Reason() + "; " + unchanged);
    }
    const Status pdfWritten = sheetFile.Value().Write(pdf.Value().data(), pdf.Value().size());
    if (!pdfWritten) {
        throw CliFailure("cannot write " + sheetName + ": " + pdfWritten.Reason() + "; " +
                         unchanged);
    }
    std::vector<AtomicFile::Staged*> files;
    if (recordFile) {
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
        const Status written = recordFile->Value().Write(record.data(), record.size());
        if (!written) {
            throw CliFailure("cannot write " + Quoted(request.record) + ": " + written.Reason() +
                             "; " + unchanged);
        }
        // The record goes first: a kill between the two renames leaves the
        // new record in place and the new sheet beside the old one, sealed.
        files.push_back(&recordFile->Value());
    }
    files.push_back(&sheetFile.Value());
    const Status committed = AtomicFile::Commit(files);
    if (!committed) {
        std::string state = unchanged;
        if (files.size() == 2 && files[0]->Replaced() && !files[1]->Replaced()) {
            state = Quoted(request.record) + " was replaced, the sheet was not";
        } else if (files.back()->Replaced()) {
            state = "the files were written all the same";
        }
        throw CliFailure("cannot write " + sheetName +
                         (files.size() == 2 ? " and " + Quoted(request.record) : "") + ": " +
                         committed.Reason() + "; " + state);
    }
}
