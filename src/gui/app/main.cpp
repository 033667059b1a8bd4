#include <wx/app.h>
#include <wx/log.h>

#include "gui/app/QuorellApp.h"

wxIMPLEMENT_APP_NO_MAIN(QuorellApp);

int main(int argc, char** argv) {
    // Release builds show no assertion boxes and drop debug and trace messages.
    wxDISABLE_ASSERTS_IN_RELEASE_BUILD();
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
