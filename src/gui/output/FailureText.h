#pragma once

#include <string>

#include <wx/string.h>
#include <wx/translation.h>

/// What the window shows for a failure in the log: the described message,
/// then the building block's reason (UTF-8) on a second line under it, in the
/// user's language where it is one of the fixed texts the catalogs hold.
inline wxString FailureText(const wxString& message, const std::string& reason) {
    return reason.empty() ? message : message + "\n" + wxGetTranslation(wxString::FromUTF8(reason));
}
