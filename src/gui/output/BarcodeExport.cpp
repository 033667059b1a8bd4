/*
 * Saves an exported barcode picture as a PNG, then tries to dump the CMS envelope of the same
 * barcode. The two steps fail independently, and nothing is returned to the caller: each failure
 * becomes a log entry, the dump's by way of ReportDump, which turns an outcome into a message.
 */
#include "gui/output/BarcodeExport.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <wx/intl.h>
#include <wx/log.h>

#include "core/barcode/QRCodeEncoder.h"
#include "core/output/CmsDump.h"
#include "gui/output/FailureText.h"
#include "gui/output/PngFile.h"
#include "gui/text/NarrowPath.h"

namespace {

/// Logs what went wrong with the CMS dump of an export to `exportedPath`.
void ReportDump(const CmsDump::Outcome& dump, const wxString& exportedPath) {
    using Step = CmsDump::Outcome::Step;
    // The first two outcomes stay silent, so an export without a dump logs nothing here.
    switch (dump.step) {
        case Step::kNotAsked:
        case Step::kWritten:
            break;
        case Step::kNoDirectory:
            wxLogError("%s", FailureText(_("Unable to create a dump directory."), dump.reason));
            break;
        case Step::kWouldReplaceExport:
            wxLogError(_("The CMS dump would replace the exported file %s; it is not written."),
                       exportedPath);
            break;
        case Step::kWriteFailed: {
            // The dump path is held in the file name encoding, so it is converted back with
            // wxConvFileName to be shown.
            const wxString shown(dump.path.c_str(), *wxConvFileName);
            wxLogError("%s", FailureText(wxString::Format(_("Unable to save to %s."), shown),
                                         dump.reason));
            break;
        }
    }
}

}  // namespace

void SaveBarcodeExport(const wxImage& image, const wxString& path, const QRCodeEncoder& encoder,
                       bool dumpCms, const wxString& dumpDirectory) {
    const std::string exportedPath(path.fn_str());
    const Status saved = WritePngFile(image, exportedPath);
    if (!saved) {
        wxLogError("%s",
                   FailureText(wxString::Format(_("Unable to save to %s."), path), saved.Reason()));
    }

    // A plain barcode carries no envelope, and so has no dump.
    const unsigned char* envelope = nullptr;
    std::uint32_t length = 0;
    if (!encoder.GetBinaryData(&envelope, &length)) {
        // A zero length stands for "no envelope" from here on.
        length = 0;
    }
    const std::optional<std::string> directory = NarrowPath(dumpDirectory);
    if (!directory) {
        // A directory with no name in the platform's encoding cannot be made.
        if (dumpCms && length > 0) {
            // The outcome is built by hand because CmsDump is not reached without a directory
            // name. It is reported only if a dump was asked for and there is an envelope to write;
            // otherwise the bad name does no harm.
            ReportDump({CmsDump::Outcome::Step::kNoDirectory, std::string(), std::strerror(EILSEQ)},
                       path);
        }
        return;
    }
    ReportDump(CmsDump::ForExport(dumpCms, *directory, exportedPath, envelope, length), path);
}
