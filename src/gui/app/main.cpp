#include <iostream>

#include <wx/app.h>
#include <wx/log.h>

#include "core/util/PrivateProcess.h"
#include "gui/app/QuorellApp.h"

wxIMPLEMENT_APP_NO_MAIN(QuorellApp);

int main(int argc, char** argv) {
    // The window holds the password: no core dump of it, and no other process
    // of the user reading its memory or attaching to it, as password managers do.
    const Status started = ContinueInPrivateProcess();
    if (!started) {
        std::cerr << "quorell: " << started.Reason() << "\n";
        return 1;
    }
    // Release builds show no assertion boxes and drop debug and trace messages.
    wxDISABLE_ASSERTS_IN_RELEASE_BUILD();
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
