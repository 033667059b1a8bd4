#include "gui/app/AboutInfo.h"

#include "gui/app/Artwork.h"
#include "gui/app/MakerInfo.h"

wxAboutDialogInfo MakeAboutInfo() {
    wxAboutDialogInfo info;
    info.SetName("Quorell");
    info.SetVersion(kProgramVersion);
    info.SetDescription(_("Kestrovane's utility for encoding passwords into QR Codes"));
    info.SetCopyright(wxString::FromUTF8(kCopyrightNotice));
    info.SetWebSite(kMakerWebSite, wxString::FromUTF8(kMakerName));
    wxIcon icon = GetAppIcon(128);
    if (!icon.IsOk()) {
        icon = GetAppIcons().GetIcon(wxDefaultSize);
    }
    info.SetIcon(icon);
    return info;
}
