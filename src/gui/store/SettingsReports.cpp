/*
 * Words the settings store's troubles for the log and uses two flags to keep repeats quiet. A
 * reported save failure silences both kinds of save message, a reported lock only its own, so a
 * failure can still be logged after a lock. Saved clears both flags together.
 */
#include "gui/store/SettingsReports.h"

#include <wx/intl.h>
#include <wx/log.h>

// Static, with no flag behind it: each call logs, so the caller limits the repeats.
void SettingsReports::Unfit(const wxString& path, const wxString& reason) {
    wxLogWarning(_("The settings file \"%s\" is not used (%s): Quorell starts with its default "
                   "settings and leaves that file as it is."),
                 path, reason);
}

void SettingsReports::LockHeld(const wxString& file) {
    if (m_lockHeldReported || m_saveFailureReported) {
        return;
    }
    m_lockHeldReported = true;
    wxLogError(_("Settings are not saved yet: another program keeps \"%s\" locked. Quorell keeps "
                 "the changes and saves them with a later change, or when it is closed, once "
                 "the file is free."),
               file);
}

void SettingsReports::SaveFailure(const wxString& file, const wxString& reason) {
    if (m_saveFailureReported) {
        return;
    }
    m_saveFailureReported = true;
    wxLogError(_("Settings cannot be saved to \"%s\" (%s); changes hold until Quorell is "
                 "closed."),
               file, reason);
}

void SettingsReports::Saved() {
    m_saveFailureReported = false;
    m_lockHeldReported = false;
}
