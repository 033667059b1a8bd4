#include "cli/SheetCommand.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/CommandLine.h"
#include "cli/SheetPdfModule.h"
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
#include "core/util/ModuleBeside.h"
#include "core/util/OrderedWork.h"
#include "core/util/SecureWipe.h"

namespace {

/// Labels are read back at a common printer resolution.
constexpr int kReadBackDpi = 300;

/// A certificate file as read once for every device that names it.
struct Certificate {
    std::once_flag once;
    std::string fault;  // why it cannot be sealed for, after the path
    std::string bytes;  // the file, for each thread's own parse
    std::string thumbprint;
};

/// Each certificate path read and checked once, whichever thread asks first.
class CertificateCache {
public:
    const Certificate& Get(const std::string& path) {
        Certificate* cert = nullptr;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            std::unique_ptr<Certificate>& slot = m_certs[path];
            if (!slot) {
                slot = std::make_unique<Certificate>();
            }
            cert = slot.get();
        }
        std::call_once(cert->once, [&] { Load(path, *cert); });
        return *cert;
    }

private:
    static void Load(const std::string& path, Certificate& cert) {
        const Result<std::string> bytes =
            OpenSSLX509::ReadFile(path, OpenSSLX509::Source::kRegularFile);
        OpenSSLX509 x509;
        const Status loaded = bytes
                                  ? x509.LoadFromMemory(bytes.Value().data(), bytes.Value().size())
                                  : bytes.GetStatus();
        if (!loaded) {
            cert.fault = "cannot read certificate '" + path + "': " + loaded.Reason();
            return;
        }
        const Status sealable = x509.CheckSealable();
        if (!sealable) {
            cert.fault = "certificate '" + path + "': " + sealable.Reason();
            return;
        }
        cert.bytes = bytes.Value();
        cert.thumbprint = x509.FormatThumbprint();
    }

    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<Certificate>> m_certs;
};

/// What one thread keeps between labels: its own drawing and its own
/// parsed certificates, since OpenSSL objects are not shared across threads.
struct Worker {
    std::unique_ptr<SheetPdf> drawing;
    std::map<const Certificate*, std::unique_ptr<OpenSSLX509>> certs;

    /// The thread's parse of `cert`; a handful of certificates are kept.
    X509* Parsed(const Certificate& cert) {
        std::unique_ptr<OpenSSLX509>& slot = certs[&cert];
        if (!slot) {
            if (certs.size() > kKeptCertificates) {
                certs.clear();
                return Parsed(cert);
            }
            slot = std::make_unique<OpenSSLX509>();
            if (!slot->LoadFromMemory(cert.bytes.data(), cert.bytes.size())) {
                return nullptr;
            }
        }
        return slot->GetX509();
    }
    static constexpr std::size_t kKeptCertificates = 256;
};

/// One device made into a label, or the fault that stopped it.
struct Made {
    std::string fault;      // sealing, encoding or sizing
    std::string readFault;  // the label's read-back
    SheetLabel label;
    std::vector<unsigned char> envelope;  // kept only for the check of the PDF
};

/// The processors this process may run on (taskset, cgroups), at least one.
unsigned Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

/// How many labels are done, on one line of a terminal's standard error;
/// nothing where standard error is not a terminal.
class Progress {
public:
    explicit Progress(std::size_t total) : m_total(total), m_shown(::isatty(STDERR_FILENO) == 1) {}
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Done(std::size_t done) {
        const auto now = std::chrono::steady_clock::now();
        if (!m_shown || (done < m_total && now - m_last < std::chrono::milliseconds(100))) {
            return;
        }
        m_last = now;
        std::fprintf(stderr, "\r\033[Kquorell-cli: %zu of %zu labels", done, m_total);
        std::fflush(stderr);
        m_drawn = true;
    }
    /// Takes the line away, before an error is printed or the tool ends.
    void Clear() {
        if (m_drawn) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_drawn = false;
        }
    }

private:
    const std::size_t m_total;
    const bool m_shown;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_last;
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

/// Each label read back from the finished PDF as a viewer renders its page,
/// the pages shared among `jobs` threads; one fault a label that differs.
std::vector<std::string> CheckPdf(SheetPdfEntry readPage, const std::string& pdf,
                                  const SheetLayout& layout,
                                  const std::vector<ManifestDevice>& entries,
                                  const std::vector<std::vector<unsigned char>>& envelopes,
                                  unsigned jobs) {
    const int total = static_cast<int>(envelopes.size());
    const int perPage = layout.Columns() * layout.Rows();
    std::vector<std::string> faults;
    OrderedWork<std::vector<std::string>>::Run(
        static_cast<std::size_t>(layout.PagesFor(total)), jobs, 2 * static_cast<std::size_t>(jobs),
        [&](std::size_t pageIndex, unsigned) {
            const int page = static_cast<int>(pageIndex);
            const int first = page * perPage;
            Result<SheetPdfReader::Labels> read = SheetPdfReader::Labels();
            readPage(pdf, layout, page, std::min(perPage, total - first), kReadBackDpi, &read);
            std::vector<std::string> found;
            if (!read) {
                found.push_back(read.Reason());
                return found;
            }
            for (std::size_t i = 0; i < read.Value().size(); ++i) {
                const std::size_t index = static_cast<std::size_t>(first) + i;
                const std::string label = "label '" + entries[index].name + "': ";
                const Result<std::vector<unsigned char>>& bytes = read.Value()[i];
                if (!bytes) {
                    found.push_back(
                        label + "its barcode cannot be read back from the PDF: " + bytes.Reason());
                } else if (bytes.Value() != envelopes[index]) {
                    found.push_back(label + "the PDF reads back other bytes than were sealed");
                }
            }
            return found;
        },
        [&](std::size_t, std::vector<std::string>&& found) {
            faults.insert(faults.end(), found.begin(), found.end());
        });
    return faults;
}

/// name, thumbprint and each generated password, as CSV for the owner alone.
Status WriteRecord(const std::string& path, const std::vector<ManifestDevice>& entries,
                   const std::vector<const Certificate*>& certificates,
                   const std::vector<const std::string*>& passwords) {
    std::string record = "name,thumbprint,password\n";
    const ScopedWipe<std::string> wipeRecord(record);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        record += CsvField(entries[i].name) + "," + OneLine(certificates[i]->thumbprint) + ",";
        if (!entries[i].password) {
            record += CsvField(*passwords[i]);
        }
        record += "\n";
    }
    return AtomicFile::Write(path, record.data(), record.size(), AtomicFile::Sync::kDurable,
                             AtomicFile::Access::kOwnerOnly);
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

    SheetPdfEntry readPage = nullptr;
    if (request.checkPdf) {
        const Result<void*> entry = ModuleBeside::Load(kSheetPdfModule, kSheetPdfEntry);
        if (!entry) {
            throw CliFailure(entry.Reason());
        }
        readPage = reinterpret_cast<SheetPdfEntry>(entry.Value());
    }

    // Who gets which password, and which certificate, in manifest order.
    std::vector<const std::string*> passwords;
    std::size_t nextGenerated = 0;
    for (const ManifestDevice& entry : entries) {
        passwords.push_back(entry.password ? &*entry.password : &generated[nextGenerated++]);
    }
    std::vector<const Certificate*> certificates(entries.size(), nullptr);
    CertificateCache cache;

    // No more threads than labels: each loads the font for itself.
    const unsigned jobs = static_cast<unsigned>(std::min<std::size_t>(
        std::max<std::size_t>(entries.size(), 1),
        request.jobs > 0 ? static_cast<unsigned>(request.jobs) : Processors()));
    std::vector<Worker> workers(jobs);
    for (Worker& worker : workers) {
        Result<std::unique_ptr<SheetPdf>> drawing = SheetPdf::Open(layout.Value(), font.Value());
        if (!drawing) {
            throw CliFailure(drawing.Reason());
        }
        worker.drawing = std::move(drawing.Value());
    }
    // Once a device has failed there is no sheet; the rest are only checked.
    std::atomic<bool> failed{false};

    const auto make = [&](std::size_t i, unsigned w) {
        Made made;
        const ManifestDevice& entry = entries[i];
        const std::string device =
            "device '" + entry.name + "' (line " + std::to_string(entry.line) + "): ";
        const Certificate& cert = cache.Get(CertificatePath(request.manifest, entry.certificate));
        certificates[i] = &cert;
        if (!cert.fault.empty()) {
            made.fault = device + cert.fault;
            return made;
        }
        Worker& worker = workers[w];
        X509* x509 = worker.Parsed(cert);
        try {
            if (x509 == nullptr) {
                throw OpenSSLException("the certificate cannot be parsed again");
            }
            made.envelope = SealBytes(*passwords[i], x509);
        } catch (const OpenSSLException& e) {
            made.fault = device + "cannot seal the password: " + e.what();
            return made;
        }
        Result<QRCodeEncoder::Modules> modules = QRCodeEncoder::EncodeBinary(
            made.envelope.data(), static_cast<std::uint32_t>(made.envelope.size()));
        if (!modules) {
            made.fault = device + "the sealed password (" + std::to_string(made.envelope.size()) +
                         " bytes) is too large for a QR code";
            return made;
        }
        made.label = SheetLabel{std::move(modules.Value()), entry.name, cert.thumbprint};
        const double module = layout.Value().ModuleSize(made.label.modules.width);
        if (module < minModule.Value()) {
            made.fault = "label '" + entry.name + "': modules would be " +
                         PrintedModules::Format(module) + "; use --size " +
                         std::to_string(SheetLayout::SmallestLabel(made.label.modules.width,
                                                                   minModule.Value())) +
                         "mm or more";
            return made;
        }
        if (failed) {
            return made;
        }
        // What will be printed is what was sealed, read by a decoder of its own.
        const std::string label = "label '" + entry.name + "': ";
        const Result<LabelImage> image = worker.drawing->Draw(made.label, kReadBackDpi);
        if (!image) {
            made.readFault = label + image.Reason();
            return made;
        }
        const Result<std::vector<unsigned char>> read = SheetReadBack::Decode(image.Value());
        if (!read) {
            made.readFault = label + "its barcode cannot be read back: " + read.Reason();
        } else if (read.Value() != made.envelope) {
            made.readFault = label + "its barcode reads back other bytes than were sealed";
        }
        if (!request.checkPdf) {
            made.envelope.clear();
        }
        return made;
    };

    std::vector<std::string> faults;
    std::vector<std::string> readFaults;
    // A fault of the PDF or of a file: one line, said once the work is stopped.
    std::string failure;
    const Status written = AtomicFile::WriteStreamed(
        request.output,
        [&](const AtomicFile::Sink& sink) {
            Result<std::unique_ptr<SheetPdf>> sheet = SheetPdf::Open(layout.Value(), font.Value());
            if (!sheet) {
                failure = sheet.Reason();
                return sheet.GetStatus();
            }
            Status sinkStatus = Status::Ok();
            // The whole PDF is kept only to be read back at the end.
            std::string whole;
            std::vector<std::vector<unsigned char>> envelopes;
            Status drawn = sheet.Value()->Begin([&](const unsigned char* data, std::size_t length) {
                if (request.checkPdf) {
                    whole.append(reinterpret_cast<const char*>(data), length);
                }
                sinkStatus = sink(data, length);
                return sinkStatus.IsOk();
            });
            Progress progress(entries.size());
            OrderedWork<Made>::Run(entries.size(), jobs, 8 * static_cast<std::size_t>(jobs), make,
                                   [&](std::size_t i, Made&& made) {
                                       if (!made.fault.empty()) {
                                           faults.push_back(std::move(made.fault));
                                           failed = true;
                                       } else if (!made.readFault.empty()) {
                                           readFaults.push_back(std::move(made.readFault));
                                           failed = true;
                                       } else if (!failed && drawn) {
                                           drawn = sheet.Value()->Add(made.label);
                                           if (request.checkPdf) {
                                               envelopes.push_back(std::move(made.envelope));
                                           }
                                       }
                                       progress.Done(i + 1);
                                   });
            progress.Clear();
            if (failed) {
                return Status::Failure("labels");
            }
            if (drawn) {
                drawn = sheet.Value()->Finish();
            }
            if (!drawn) {
                failure = sinkStatus
                              ? drawn.Reason()
                              : "cannot write '" + request.output + "': " + sinkStatus.Reason();
                return drawn;
            }
            if (request.checkPdf) {
                readFaults = CheckPdf(readPage, whole, layout.Value(), entries, envelopes, jobs);
                if (!readFaults.empty()) {
                    return Status::Failure("labels");
                }
            }
            // The record before the sheet is named: a sheet whose generated
            // passwords were lost could not be used, a record of a sheet that
            // failed does no harm.
            if (!request.record.empty()) {
                const Status recorded =
                    WriteRecord(request.record, entries, certificates, passwords);
                if (!recorded) {
                    failure = "cannot write '" + request.record + "': " + recorded.Reason();
                    return recorded;
                }
            }
            return Status::Ok();
        },
        AtomicFile::Sync::kFast);
    FailWith(faults);
    FailWith(readFaults);
    if (!failure.empty()) {
        throw CliFailure(failure);
    }
    if (!written) {
        throw CliFailure("cannot write '" + request.output + "': " + written.Reason());
    }
}
