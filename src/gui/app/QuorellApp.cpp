#include "gui/app/QuorellApp.h"

#include <Magick++.h>
#include <gdk/gdkwayland.h>
#include <wx/config.h>
#include <wx/image.h>
#include <wx/log.h>

#include "core/output/KeepMagickInMemory.h"
#include "gui/app/EscapedException.h"
#include "gui/app/MakerInfo.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/app/StartedProcessId.h"
#include "gui/app/Translations.h"
#include "gui/store/SettingsStore.h"

bool QuorellApp::OnInit() {
    // Command-line arguments are ignored: the base OnInit, which would parse
    // them, is not called.
    SetUpTranslations(InstalledCatalogDirectory());
    wxInitAllImageHandlers();
    Magick::InitializeMagick("");
    KeepMagickInMemory();
    wxConfigBase::Set(new SettingsStore());
    NameStartedProcessOnWindows();
    // A Wayland compositor ties a window to its menu entry by the app id,
    // which GTK takes from the program's name when it maps each window. On
    // X11 the window keeps its WM_CLASS, the executable's name, which the
    // entry's StartupWMClass names.
    if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) {
        g_set_prgname(kApplicationId);
    }

    auto* frame = new QuorellMainFrame(nullptr, wxID_ANY, "Quorell", wxPoint(20, 20),
                                       wxSize(600, 600), wxDEFAULT_FRAME_STYLE);
    frame->Show(true);
    return true;
}

int QuorellApp::OnExit() {
    return wxApp::OnExit();
}

bool QuorellApp::OnExceptionInMainLoop() {
    ReportEscapedException();
    return true;
}

void QuorellApp::OnUnhandledException() {
    ReportEscapedException();
    // The program ends next: the message must be shown before.
    wxLog::FlushActive();
}
