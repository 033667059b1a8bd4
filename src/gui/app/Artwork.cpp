/*
 * Turns PNG files embedded in the program into the toolkit's bitmaps and icons. Callers name a
 * picture by index or size; that becomes a file name, which LoadArtwork looks up and decodes. A
 * missing picture gives an empty object, not an error, and the bundles leave it out.
 */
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
        // wxImage takes ownership of the handler; the test above keeps it from being added twice.
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxMemoryInputStream stream(art->data, art->size);
    return wxImage(stream, wxBITMAP_TYPE_PNG);
}

}  // namespace

namespace {

/// The tool picture's file at `size` pixels: "tool-export.png" at 48.
wxBitmap ToolBitmapAt(int index, int size) {
    // The order must match the ToolPicture values, which index this array.
    static const char* const kNames[] = {"export", "print", "generate"};
    if (index < 0 || index >= static_cast<int>(sizeof kNames / sizeof kNames[0])) {
        return wxBitmap();
    }
    // Index 0 gives "tool-export.png" at 48 and "tool-export-72.png" at 72.
    const wxString name = size == 48 ? wxString::Format("tool-%s.png", kNames[index])
                                     : wxString::Format("tool-%s-%d.png", kNames[index], size);
    const wxImage image = LoadArtwork(name.utf8_str());
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

}  // namespace

wxBitmap GetToolBitmap(int index) {
    return ToolBitmapAt(index, 48);
}

wxBitmapBundle GetToolBundle(int index) {
    wxVector<wxBitmap> sizes;
    for (const int size : {48, 72, 96}) {
        // A bad index fails at all three sizes, so the bundle ends up empty.
        const wxBitmap bitmap = ToolBitmapAt(index, size);
        if (bitmap.IsOk()) {
            sizes.push_back(bitmap);
        }
    }
    return wxBitmapBundle::FromBitmaps(sizes);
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
