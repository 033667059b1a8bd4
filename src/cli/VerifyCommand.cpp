/*
 * Checks the QR codes in images and PDFs and prints a verdict for each. VerifyLabels first loads
 * the manifest, the record and the keys into a LabelVerifier, and a failure there ends the run
 * before a label file is read. It then takes the files in order, sending images to CodeImage and
 * PDFs through VerifyPdf to a module loaded on demand. Both paths report to one Verification,
 * which prints and counts. A bad file costs one failed line and the run goes on; the exception for
 * failed lines comes last.
 */
#include "cli/VerifyCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "cli/CommandLine.h"
#include "cli/SheetPdfModule.h"
#include "core/output/KeepMagickInMemory.h"
#include "core/sheet/CsvFile.h"
#include "core/util/AtomicFile.h"
#include "core/util/ModuleBeside.h"
#include "core/util/OrderedWork.h"
#include "core/util/Printable.h"
#include "core/util/SecureWipe.h"
#include "core/verify/CodeImage.h"
#include "core/verify/LabelVerifier.h"

namespace {

using Codes = std::vector<std::vector<unsigned char>>;

// A phone's photo is a few tens of millions of pixels; a page at the
// reading resolution far less. Larger ones are refused before they are
// decoded or drawn, so memory stays bounded.
constexpr std::int64_t kMaxPixels = 64'000'000;
// 256 MiB, or 268,435,456 bytes, for one label file.
constexpr std::size_t kMaxFileBytes = 256u << 20;
// A sheet for a fleet is tens of pages; reading stays within minutes.
constexpr int kMaxPages = 1000;
// Twice the sheet's smallest printed module (0.3 mm) is still 2 pixels.
constexpr int kPdfDpi = 200;

// Judges codes, prints the lines and keeps the two counts behind the closing message. It holds the
// verifier by reference, so the verifier must outlive it.
class Verification {
public:
    explicit Verification(const LabelVerifier& verifier) : m_verifier(verifier) {}

    /// The lines for what `where` holds, or why it cannot be read.
    void Report(const std::string& where, Result<Codes>& codes) {
        if (!codes) {
            Fail(where, codes.Reason());
            return;
        }
        // Reading worked but there was nothing to check; without a failed line, a blank image
        // would pass.
        if (codes.Value().empty()) {
            Fail(where, "no QR code found");
            return;
        }
        // Taken by reference, so the wipe below clears the caller's bytes and not a copy. It must
        // come after Check, which needs them.
        for (std::vector<unsigned char>& code : codes.Value()) {
            const LabelVerifier::Verdict verdict = m_verifier.Check(code);
            // A plain code is the password itself.
            SecureWipe(code);
            m_failed += verdict.held ? 0 : 1;
            Print(where + ": " + verdict.line);
        }
    }

    void Fail(const std::string& where, const std::string& why) {
        ++m_failed;
        Print(where + ": FAILED: " + why);
    }

    int Failed() const { return m_failed; }
    int Lines() const { return m_lines; }

private:
    void Print(const std::string& line) {
        ++m_lines;
        const std::string text = PrintableMessage(line) + "\n";
        const Status written = AtomicFile::WriteAll(STDOUT_FILENO, text.data(), text.size());
        // Verdicts that cannot be shown end the whole run, so lost output does not pass for
        // success.
        if (!written) {
            throw CliFailure("cannot write to standard output: " + written.Reason());
        }
    }

    const LabelVerifier& m_verifier;
    int m_failed = 0;
    int m_lines = 0;
};

PdfCodesEntry LoadPdfModule() {
    const Result<void*> entry = ModuleBeside::Load(kSheetPdfModule, kPdfCodesEntry);
    if (!entry) {
        throw CliFailure(entry.Reason());
    }
    // The lookup yields an untyped pointer. The compiler cannot check this cast, so PdfCodesEntry
    // has to match the exported function exactly.
    return reinterpret_cast<PdfCodesEntry>(entry.Value());
}

/// Every page of a PDF, read on several threads and reported in order.
void VerifyPdf(PdfCodesEntry readCodes, const std::string& pdf, const std::string& shown,
               Verification& verification) {
    Result<SheetPdfReader::Page> counted = SheetPdfReader::Page();
    // Page -1 names no real page; only the page count or the failure is used from this answer.
    readCodes(pdf, -1, kPdfDpi, kMaxPixels, &counted);
    if (!counted) {
        verification.Fail(shown, counted.Reason());
        return;
    }
    const int pages = counted.Value().pages;
    // Checked before any page is read: a PDF of 1001 pages gives one failed line and no verdicts.
    if (pages > kMaxPages) {
        verification.Fail(shown, "the PDF has " + std::to_string(pages) + " pages, more than the " +
                                     std::to_string(kMaxPages) + " verify reads");
        return;
    }
    // With no pages the work below would print nothing, and the file would seem to pass.
    if (pages == 0) {
        verification.Fail(shown, "no QR code found");
        return;
    }
    // Each thread holds a page's pixels: a few, for bounded memory.
    const unsigned jobs = std::min(AvailableProcessors(), 8u);
    // The first callback runs on several threads and writes only to its own locals. The second
    // alone touches the Verification, whose counts have no lock, so reporting must stay there.
    OrderedWork<Result<Codes>>::Run(
        static_cast<std::size_t>(pages), jobs, 2 * static_cast<std::size_t>(jobs),
        [&](std::size_t page, unsigned) {
            Result<SheetPdfReader::Page> read = SheetPdfReader::Page();
            readCodes(pdf, static_cast<int>(page), kPdfDpi, kMaxPixels, &read);
            // A page that cannot be read carries its reason on as a result and becomes one failed
            // line; the other pages are still read.
            return read ? Result<Codes>(std::move(read.Value().codes))
                        : Result<Codes>(read.GetStatus());
        },
        [&](std::size_t page, Result<Codes>&& codes) {
            // Pages count from 0 in the work and from 1 in the message, so index 0 is "page 1".
            verification.Report(shown + " page " + std::to_string(page + 1), codes);
        });
}

}  // namespace

void VerifyLabels(const VerifyRequest& request) {
    // "-" is standard input, which one of the files can be.
    std::vector<std::string> named = request.keys;
    // Gathered only to count the "-" entries; a manifest or record not given is an empty string
    // and does not count. Standard input can be read through only once, so a second "-" would find
    // it used up.
    named.insert(named.end(), request.files.begin(), request.files.end());
    named.push_back(request.manifest);
    named.push_back(request.record);
    if (std::count(named.begin(), named.end(), "-") > 1) {
        throw UsageError("only one of the files can be - (standard input)");
    }
    LabelVerifier verifier;
    const auto use = [](const Status& status) {
        if (!status) {
            throw CliFailure(status.Reason());
        }
    };
    if (!request.manifest.empty()) {
        use(verifier.UseManifest(request.manifest));
    }
    if (!request.record.empty()) {
        use(verifier.UseRecord(request.record));
    }
    for (const std::string& key : request.keys) {
        use(verifier.UseKey(key));
    }
    // Lives until the function ends, past the last image decoded in the loop.
    const MagickSession magick;
    // Stays null until the first PDF, so a run with images alone never loads the module; later
    // PDFs use the same entry.
    PdfCodesEntry readCodes = nullptr;
    Verification verification(verifier);
    for (const std::string& file : request.files) {
        const bool piped = file == "-";
        const std::string shown = piped ? "standard input" : Printable(file);
        unsigned mode = 0;
        Result<std::string> bytes =
            CsvFile::Read(piped ? LabelVerifier::kStandardInput : file, kMaxFileBytes,
                          "label image or PDF", &mode, piped);
        if (!bytes) {
            verification.Fail(shown, bytes.Reason());
            continue;
        }
        // Judged by the content, so a wrong file extension does no harm.
        const CodeFileKind kind = CodeImage::KindOf(bytes.Value());
        if (kind == CodeFileKind::kOther) {
            verification.Fail(shown, "not a PNG, JPEG or PDF file");
        } else if (kind == CodeFileKind::kPdf) {
            readCodes = readCodes != nullptr ? readCodes : LoadPdfModule();
            VerifyPdf(readCodes, bytes.Value(), shown, verification);
        } else {
            Result<Codes> codes = CodeImage::Codes(bytes.Value(), kind, kMaxPixels);
            verification.Report(shown, codes);
        }
    }
    // Thrown only after every file has had its lines, for example "3 of 12 lines FAILED".
    if (verification.Failed() > 0) {
        throw CliFailure(std::to_string(verification.Failed()) + " of " +
                         std::to_string(verification.Lines()) + " lines FAILED");
    }
}
