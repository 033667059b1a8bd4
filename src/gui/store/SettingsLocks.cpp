// Which keys the machine-wide file locks, as the toolkit's file store reads it.
#include <wx/fileconf.h>
#include <wx/log.h>

#include "gui/store/NoAssertions.h"
#include "gui/store/SettingsFileCheck.h"
#include "gui/store/SettingsFileEncoding.h"
#include "gui/store/SettingsStore.h"

bool SettingsStore::IsLocked(const wxString& key) const {
    if (m_systemFile.empty() || !SettingsFileCheck::UnfitReason(m_systemFile).empty()) {
        return false;
    }
    // The toolkit keeps whether a key is locked to itself, but ignores a
    // write to a locked one: a write to a copy of the machine-wide file
    // alone, never saved, tells.
    wxLogNull quiet;
    const NoAssertions noAssertions;
    wxFileConfig system(GetAppName(), GetVendorName(), wxString(), m_systemFile,
                        wxCONFIG_USE_GLOBAL_FILE, SettingsFileEncoding());
    system.DisableAutoSave();
    system.SetExpandEnvVars(false);
    wxString stored;
    if (!system.Read(key, &stored)) {
        return false;
    }
    system.Write(key, stored + "-");
    wxString after;
    return system.Read(key, &after) && after == stored;
}
