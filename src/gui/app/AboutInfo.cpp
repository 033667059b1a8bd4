/*
 * Gathers the about box's texts, link and icon from build constants and the embedded artwork, and
 * picks the web address that the link and the menu command share.
 */
#include "gui/app/AboutInfo.h"

#include <wx/filename.h>

#include "gui/app/Artwork.h"
#include "gui/app/InstalledPaths.h"
#include "gui/app/MakerInfo.h"

wxAboutDialogInfo MakeAboutInfo() {
    wxAboutDialogInfo info;
    info.SetName("Quorell");
    info.SetVersion(kProgramVersion);
    info.SetDescription(_("Kestrovane's utility for encoding passwords into QR Codes"));
    info.SetCopyright(wxString::FromUTF8(kCopyrightNotice));
    info.SetWebSite(MakerWebSite(), wxString::FromUTF8(kMakerName));
    wxIcon icon = GetAppIcon(128);
    // Without a 128-pixel picture, the bundle offers whichever size did load.
    if (!icon.IsOk()) {
        icon = GetAppIcons().GetIcon(wxDefaultSize);
    }
    info.SetIcon(icon);
    return info;
}

wxString MakerWebSite() {
    if (*kMakerWebSite != '\0') {
        return wxString::FromUTF8(kMakerWebSite);
    }
    const wxString guide = InstalledBesidePrograms(QUORELL_GUIDE_FROM_PROGRAMDIR);
    // A browser needs a URL, so the path is converted.
    return guide.empty() ? wxString() : wxFileName::FileNameToURL(wxFileName(guide));
}
