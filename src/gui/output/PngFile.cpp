/*
 * Encodes the image into memory and hands the finished bytes to AtomicFile in one call, so an
 * encoding failure returns before the target path is touched.
 */
#include "gui/output/PngFile.h"

#include <vector>

#include <wx/mstream.h>
#include <wx/translation.h>

#include "core/util/AtomicFile.h"

Status WritePngFile(const wxImage& image, const std::string& path) {
    wxMemoryOutputStream stream;
    if (!image.IsOk() || !image.SaveFile(stream, wxBITMAP_TYPE_PNG)) {
        return Status::Failure(wxTRANSLATE("cannot encode the image as PNG"));
    }
    // Sized from the stream first, because CopyTo copies no more than the size it is given.
    std::vector<char> png(static_cast<std::size_t>(stream.GetSize()));
    stream.CopyTo(png.data(), png.size());
    // The window's thread: a pipe nobody reads is refused, not waited on.
    return AtomicFile::Write(path, png.data(), png.size(), AtomicFile::Sync::kDurable,
                             AtomicFile::Access::kAsBefore, AtomicFile::Wait::kNever);
}
