/*
 * Rethrows the exception being handled to learn its type, then logs its text.
 */
#include "gui/app/EscapedException.h"

#include <exception>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/string.h>

void ReportEscapedException() {
    wxString reason;
    try {
        // With no exception in flight, this would end the program.
        throw;
    } catch (const std::exception& e) {
        reason = wxString::FromUTF8(e.what());
    } catch (...) {
        reason = _("an error of unknown kind");
    }
    wxLogError(_("Quorell stopped an operation that failed unexpectedly: %s"), reason);
}
