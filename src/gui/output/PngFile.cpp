#include "gui/output/PngFile.h"

#include <vector>

#include <wx/mstream.h>

#include "core/util/AtomicFile.h"

bool WritePngFile(const wxImage& image, const std::string& path, std::string* error) {
    wxMemoryOutputStream stream;
    if (!image.IsOk() || !image.SaveFile(stream, wxBITMAP_TYPE_PNG)) {
        *error = "cannot encode the image as PNG";
        return false;
    }
    std::vector<char> png(static_cast<std::size_t>(stream.GetSize()));
    stream.CopyTo(png.data(), png.size());
    return AtomicFile::Write(path, png.data(), png.size(), error);
}
