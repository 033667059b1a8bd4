#pragma once

#include <wx/string.h>

/// What the settings store tells the user through the toolkit's log, each
/// once for as long as it holds.
class SettingsReports {
public:
    /// A settings file found unfit is left alone; Quorell starts without it.
    static void Unfit(const wxString& path, const wxString& reason);
    /// Another program keeps `file` locked; said once until the next save,
    /// and not after a failed save was reported.
    void LockHeld(const wxString& file);
    /// The first of a run of failed saves to `file`.
    void SaveFailure(const wxString& file, const wxString& reason);
    /// A save went through: the next trouble is reported again.
    void Saved();

private:
    bool m_saveFailureReported = false;
    bool m_lockHeldReported = false;
};
