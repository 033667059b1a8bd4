#pragma once

#include <string>

#include <wx/string.h>

/// What the window shows for a failure in the log: the described message,
/// then the building block's reason (UTF-8) on a second line under it.
inline wxString FailureText(const wxString& message, const std::string& reason) {
    return reason.empty() ? message : message + "\n" + wxString::FromUTF8(reason);
}
