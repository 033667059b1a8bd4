/*
 * Turns a manifest of devices into one PDF of sealed labels and, on request, a record beside it.
 * Options, manifest, font, workers and output files are settled before any password is drawn.
 * Worker threads then make the labels, and one consumer adds them to the PDF in manifest order,
 * which the lookups by index rely on. Output goes to staged files that are committed together at
 * the end, so a failure before then leaves the files already there as they were.
 */
#include "cli/SheetCommand.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/SheetLayoutChoice.h"
#include "cli/SheetPdfModule.h"
#include "core/output/FindFontFile.h"
#include "core/output/OutputDefaults.h"
#include "core/sheet/SheetJob.h"
#include "core/sheet/SheetLayout.h"
#include "core/sheet/SheetManifest.h"
#include "core/sheet/SheetPdf.h"
#include "core/sheet/SheetRecord.h"
#include "core/util/AtomicFile.h"
#include "core/util/ModuleBeside.h"
#include "core/util/OrderedWork.h"
#include "core/util/Printable.h"
#include "core/util/SecureWipe.h"

namespace {

/// How many labels are done, on one line of a terminal's standard error;
/// nothing where standard error is not a terminal.
class Progress {
public:
    explicit Progress(std::size_t total) : m_total(total), m_shown(::isatty(STDERR_FILENO) == 1) {}
    // Unwinding passes here too, so an exception thrown while labels are being made removes the
    // line before the handler prints its message.
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Done(std::size_t done) {
        const auto now = std::chrono::steady_clock::now();
        // Redraws are at least 100 ms apart, but the last count is exempt: with 50 labels, a call
        // with done at 50 is drawn even right after 49.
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

// An empty list returns quietly, so callers pass whatever a stage gathered without testing it.
// Faults a and b become one exception whose second line is "quorell-cli: b".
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

/// The sheet, the record, the manifest and each certificate must be
/// different files: a write over any of them would lose what it holds.
void CheckDistinct(const SheetRequest& request, const std::string& output,
                   const std::string& record, const std::vector<ManifestDevice>& entries,
                   const std::string& folder) {
    // path is what gets compared and shown is what the user typed, since - has become /dev/stdout
    // in path. Both refer to the caller's strings, so a Written must not outlive this call.
    struct Written {
        const char* option;
        const std::string& path;
        const std::string& shown;
    };
    std::vector<Written> written = {{"-o", output, request.output}};
    if (!request.record.empty()) {
        if (AtomicFile::IsSameFile(output, record)) {
            throw CliFailure("-o " + Quoted(request.output) + " and --record " +
                             Quoted(request.record) + " are one file; give each its own");
        }
        written.push_back({"--record", record, request.record});
    }
    for (const Written& w : written) {
        const std::string what = std::string(w.option) + " " + Quoted(w.shown);
        if (AtomicFile::IsSameFile(w.path, request.manifest)) {
            throw CliFailure(what + " is the manifest; give it a file of its own");
        }
        for (const ManifestDevice& entry : entries) {
            if (AtomicFile::IsSameFile(w.path,
                                       SheetCertificates::PathOf(folder, entry.certificate))) {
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
    // Draws a password for each device without its own, then replaces only the offending ones in
    // place. If 2 of 10 start with = or +, the first round draws 2 more; if one of those starts
    // with -, the next round draws 1.
    std::vector<std::string> passwords =
        extras.Generate(request.characters, request.length, static_cast<int>(count));
    // From the full pool 4 in 94 are drawn again; only a pool of such
    // characters alone, or nearly, runs out of rounds.
    for (int round = 0; round < 64; ++round) {
        std::size_t again = 0;
        for (const std::string& password : passwords) {
            again += SheetRecord::StartsFormula(password) ? 1 : 0;
        }
        if (again == 0) {
            return passwords;
        }
        std::vector<std::string> more =
            extras.Generate(request.characters, request.length, static_cast<int>(again));
        const ScopedWipe<std::vector<std::string>> wipeMore(more);
        std::size_t next = 0;
        for (std::string& password : passwords) {
            // The same test over the same strings gave the count above, so next never passes the
            // end of more.
            if (SheetRecord::StartsFormula(password)) {
                SecureWipe(password);
                password.swap(more[next++]);
            }
        }
    }
    // The caller's guard covers only what is returned, so the passwords given up here are wiped
    // before the throw.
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

/// Each label read back from the finished PDF as a viewer renders its page,
/// the pages shared among `jobs` threads; one fault a label that differs.
std::vector<std::string> CheckPdf(SheetPdfEntry readPage, const std::string& pdf,
                                  const SheetLayout& layout,
                                  const std::vector<ManifestDevice>& entries,
                                  const std::vector<std::vector<unsigned char>>& envelopes,
                                  unsigned jobs) {
    const int total = static_cast<int>(envelopes.size());
    std::vector<std::string> faults;
    OrderedWork<std::vector<std::string>>::Run(
        static_cast<std::size_t>(layout.PagesFor(total)), jobs, 2 * static_cast<std::size_t>(jobs),
        [&](std::size_t pageIndex, unsigned) {
            const int page = static_cast<int>(pageIndex);
            const int first = layout.FirstOn(page);
            Result<SheetPdfReader::Labels> read = SheetPdfReader::Labels();
            // The last page may be short: if page 1 starts at label 24 and page 2 would start at
            // 48, 30 labels leave min(48, 30) - 24 = 6 to read.
            readPage(pdf, layout, page, std::min(layout.FirstOn(page + 1), total) - first,
                     SheetJob::kReadBackDpi, &read);
            std::vector<std::string> found;
            if (!read) {
                found.push_back(read.Reason());
                return found;
            }
            for (std::size_t i = 0; i < read.Value().size(); ++i) {
                // Labels come back by position on the page; adding the page's first label gives
                // the index that entries and envelopes share, so position 2 on a page starting at
                // 24 is label 26.
                const std::size_t index = static_cast<std::size_t>(first) + i;
                const std::string label = "label " + Quoted(entries[index].name) + ": ";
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

}  // namespace

// Returns only once the files have been committed; a failure on the way throws. asked stays as the
// user wrote it, while request gets the manifest's real path.
void MakeSheet(const SheetRequest& asked, CliExtras& extras) {
    // "-" is standard input or output, as /dev/stdin and /dev/stdout are.
    SheetRequest request = asked;
    const bool manifestPiped = asked.manifest == "-";
    request.manifest = manifestPiped ? "/dev/stdin" : asked.manifest;
    const std::string record = asked.record == "-" ? "/dev/stdout" : asked.record;
    // Parsed and checked before the manifest is read, so a mistyped length is refused without
    // consuming standard input.
    const Result<double> minModule = SheetLayout::ParseLength(request.minModule, "mm");
    CheckLength("--min-module", minModule);
    const SheetLayout layout = ChooseLayout(request);
    const Result<std::vector<ManifestDevice>> manifest =
        SheetManifest::Read(request.manifest, manifestPiped);
    if (!manifest) {
        throw CliFailure(manifest.Reason());
    }
    // The names are what the labels are for: no sheet without them.
    const std::string font = FindFontFile(OutputDefaults::kCaptionFont);
    if (font.empty()) {
        throw CliFailure(std::string("the caption font ") + OutputDefaults::kCaptionFont +
                         ".otf is missing beside quorell-cli: no sheet is made without the "
                         "devices' names");
    }
    const std::vector<ManifestDevice>& entries = manifest.Value();

    // No more threads than labels, each loading the font for itself, nor
    // than processors, which would only cost memory.
    const unsigned processors = AvailableProcessors();
    // 3 devices on 8 processors give 3 threads; 100 devices with a jobs value of 16 give min(100,
    // min(16, 8)) = 8. A value of 0 or less asks for as many as there are processors, and an empty
    // manifest counts as one device.
    const unsigned jobs = static_cast<unsigned>(std::min<std::size_t>(
        std::max<std::size_t>(entries.size(), 1),
        request.jobs > 0 ? std::min(static_cast<unsigned>(request.jobs), processors) : processors));
    // Standard input's certificates are named from the current folder.
    const std::string folder =
        manifestPiped ? std::string() : SheetCertificates::FolderOf(request.manifest);
    SheetCertificates certificates(folder);
    const SheetRules rules{layout, minModule.Value(), request.allowUnreadableCaptions};
    std::vector<SheetJob> workers;
    for (unsigned w = 0; w < jobs; ++w) {
        // One worker for each thread: make picks by thread number, so no two threads use the same
        // SheetJob at once.
        Result<SheetJob> job = SheetJob::Open(rules, certificates, font);
        if (!job) {
            throw CliFailure(job.Reason());
        }
        workers.push_back(std::move(job.Value()));
    }

    const std::string output = request.output == "-" ? "/dev/stdout" : request.output;
    const std::string sheetName =
        request.output == "-" ? "to standard output" : Quoted(request.output);
    // What a failure leaves: the files as they were.
    std::vector<std::string> kept;
    if (request.output != "-") {
        kept.push_back(Quoted(request.output));
    }
    if (!request.record.empty() && request.record != "-") {
        kept.push_back(Quoted(request.record));
    }
    // Appended to failure messages up to the commit. Standard output is left out of kept above, as
    // it has no earlier content to be left as it was.
    const std::string unchanged = kept.empty() ? "nothing was written"
                                  : kept.size() == 1
                                      ? kept[0] + " is as it was"
                                      : kept[0] + " and " + kept[1] + " are as they were";
    // Comes before either file is opened, so a clash ends the run with nothing staged.
    CheckDistinct(request, output, record, entries, folder);

    // Both files are started now, so a place that cannot be written is
    // known before any password is drawn; neither is named until both are whole.
    const AtomicFile::Sync sync =
        request.record.empty() ? AtomicFile::Sync::kFast : AtomicFile::Sync::kDurable;
    Result<AtomicFile::Staged> sheetFile = AtomicFile::Staged::Open(output, sync);
    if (!sheetFile) {
        throw CliFailure("cannot write " + sheetName + ": " + sheetFile.Reason() + "; " +
                         unchanged);
    }
    // Two questions in one variable: an empty optional means no record was asked for, a failed
    // Result inside it means the record could not be started.
    std::optional<Result<AtomicFile::Staged>> recordFile;
    if (!request.record.empty()) {
        recordFile.emplace(AtomicFile::Staged::Open(record, AtomicFile::Sync::kDurable,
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
    // Set up while the vector is still empty, so a later throw passes it as well as a normal
    // return. Being declared after generated, it is destroyed first, while the strings still
    // exist.
    const ScopedWipe<std::vector<std::string>> wipeGenerated(generated);
    if (missing > 0) {
        generated = GeneratePlain(extras, request, missing);
    }

    // Stays null unless the read-back is asked for; CheckPdf, which uses it, runs under the same
    // condition. Loading now reports a missing module before any label is made.
    SheetPdfEntry readPage = nullptr;
    if (request.checkPdf) {
        const Result<void*> entry = ModuleBeside::Load(kSheetPdfModule, kSheetPdfEntry);
        if (!entry) {
            throw CliFailure(entry.Reason());
        }
        readPage = reinterpret_cast<SheetPdfEntry>(entry.Value());
    }

    // Who gets which password, in manifest order.
    std::vector<const std::string*> passwords;
    std::size_t nextGenerated = 0;
    for (const ManifestDevice& entry : entries) {
        passwords.push_back(entry.password ? &*entry.password : &generated[nextGenerated++]);
    }
    // Once a device has failed there is no sheet; the rest are only checked.
    std::atomic<bool> failed{false};
    // Runs on the worker threads while the consumer below sets failed, which is why the flag is
    // atomic. A label already under way at that moment may still finish, and is then not drawn.
    const auto make = [&](std::size_t i, unsigned w) {
        SheetMade made = workers[w].Make(entries[i], *passwords[i], !failed);
        if (!request.checkPdf) {
            made.envelope.clear();
        }
        return made;
    };
    std::vector<std::string> thumbprints(entries.size());

    std::vector<std::string> faults;
    std::vector<std::string> readFaults;
    {
        Result<std::unique_ptr<SheetPdf>> sheet = SheetPdf::Open(layout, font);
        if (!sheet) {
            throw CliFailure(sheet.Reason() + "; " + unchanged);
        }
        Status sinkStatus = Status::Ok();
        // The whole PDF is kept only to be read back at the end.
        std::string whole;
        std::vector<std::vector<unsigned char>> envelopes;
        // The sink passes PDF bytes straight to the staged file. Its own status is kept apart, so
        // a full disk can be told from a drawing error when drawn turns out false.
        Status drawn = sheet.Value()->Begin([&](const unsigned char* data, std::size_t length) {
            if (request.checkPdf) {
                whole.append(reinterpret_cast<const char*>(data), length);
            }
            sinkStatus = sheetFile.Value().Write(data, length);
            return sinkStatus.IsOk();
        });
        Progress progress(entries.size());
        // Results must be consumed one at a time in manifest order: the consumer appends envelopes
        // without an index, adds labels in the order it sees them and changes plain vectors
        // without a lock.
        OrderedWork<SheetMade>::Run(entries.size(), jobs, 8 * static_cast<std::size_t>(jobs), make,
                                    [&](std::size_t i, SheetMade&& made) {
                                        if (!made.warnings.empty()) {
                                            progress.Clear();
                                            for (const std::string& warning : made.warnings) {
                                                PrintError("quorell-cli: " + warning + "\n");
                                            }
                                        }
                                        thumbprints[i] = made.label.thumbprint;
                                        // A device with a fault is reported for that alone, its
                                        // read fault ignored. Later results are still consumed
                                        // after a failure, so one run can name several faulty
                                        // devices.
                                        if (!made.fault.empty()) {
                                            faults.push_back(std::move(made.fault));
                                            failed = true;
                                        } else if (!made.readFault.empty()) {
                                            readFaults.push_back(std::move(made.readFault));
                                            failed = true;
                                        } else if (!failed && drawn) {
                                            // Reached only while nothing has gone wrong. Once a
                                            // label is skipped, the run ends in a throw before
                                            // CheckPdf, so there envelopes[i] belongs to
                                            // entries[i].
                                            drawn = sheet.Value()->Add(made.label);
                                            if (request.checkPdf) {
                                                envelopes.push_back(std::move(made.envelope));
                                            }
                                        }
                                        progress.Done(i + 1);
                                    });
        progress.Clear();
        // Read faults are told only when no device has a plain fault, because the first call
        // throws.
        FailWith(faults);
        FailWith(readFaults);
        if (drawn) {
            drawn = sheet.Value()->Finish();
        }
        if (!drawn) {
            // A healthy sinkStatus means the PDF itself failed; otherwise the write error is the
            // cause to report.
            throw CliFailure((sinkStatus
                                  ? drawn.Reason()
                                  : "cannot write " + sheetName + ": " + sinkStatus.Reason()) +
                             "; " + unchanged);
        }
        // Still ahead of the commit, so a PDF that reads back wrong never takes the old sheet's
        // place.
        if (request.checkPdf) {
            FailWith(CheckPdf(readPage, whole, layout, entries, envelopes, jobs));
        }
    }

    std::vector<AtomicFile::Staged*> files;
    if (recordFile) {
        // Hides the path of the same name inside this block, which is why messages use
        // request.record.
        SheetRecord record;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // A password that came from the manifest goes in as null; only generated ones are
            // handed over.
            record.Add(entries[i].name, thumbprints[i],
                       entries[i].password ? nullptr : passwords[i]);
        }
        const Status written =
            recordFile->Value().Write(record.Text().data(), record.Text().size());
        if (!written) {
            throw CliFailure("cannot write " + Quoted(request.record) + ": " + written.Reason() +
                             "; " + unchanged);
        }
        // The record goes first: a kill between the two renames leaves the
        // new record in place and the new sheet beside the old one, sealed.
        files.push_back(&recordFile->Value());
    }
    // The sheet is last with or without a record, which the tests on files[0], files[1] and
    // files.back() below depend on.
    files.push_back(&sheetFile.Value());
    // Another run's sheet and record go in whole first; a wait says so,
    // as a slow disk could make it long.
    const Status committed = AtomicFile::Commit(files, [&kept] {
        std::fprintf(stderr, "quorell-cli: waiting for another program writing %s...\n",
                     (kept.size() == 2 ? kept[0] + " and " + kept[1] : kept.front()).c_str());
    });
    if (!committed) {
        std::string state = unchanged;
        // Record renamed but not the sheet gives the first wording; sheet renamed gives the
        // second, since the record went before it; neither renamed keeps unchanged.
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
