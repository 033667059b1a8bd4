#include "gui/app/Artwork.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "gui/resources/EmbeddedArtwork.h"

namespace {

const int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

wxImage LoadArtwork(const char* name) {
    const EmbeddedArtwork* art = FindEmbeddedArtwork(name);
    if (art == nullptr) {
        return wxImage();
    }
    // Windows and tests may be built before the application registers its
    // image handlers.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxMemoryInputStream stream(art->data, art->size);
    return wxImage(stream, wxBITMAP_TYPE_PNG);
}

}  // namespace

wxBitmap GetToolBitmap(int index) {
    static const char* const kNames[] = {"tool-export.png", "tool-print.png", "tool-generate.png"};
    if (index < 0 || index >= static_cast<int>(sizeof kNames / sizeof kNames[0])) {
        return wxBitmap();
    }
    const wxImage image = LoadArtwork(kNames[index]);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIcon GetAppIcon(int size) {
    const wxImage image = LoadArtwork(wxString::Format("app-icon-%d.png", size).utf8_str());
    wxIcon icon;
    if (image.IsOk()) {
        icon.CopyFromBitmap(wxBitmap(image));
    }
    return icon;
}

wxIconBundle GetAppIcons() {
    wxIconBundle bundle;
    for (const int size : kIconSizes) {
        const wxIcon icon = GetAppIcon(size);
        if (icon.IsOk()) {
            bundle.AddIcon(icon);
        }
    }
    return bundle;
}
