#pragma once

#include <ctime>

#include <wx/dialog.h>
#include <wx/string.h>

#include "core/crypto/CertificateDetails.h"

/// Everything a person checks of the device certificate, each value in a
/// field of its own that can be selected and copied. Only shows.
class CertificateDetailsDialog : public wxDialog {
public:
    CertificateDetailsDialog(wxWindow* parent, const CertificateDetails& details);

    static constexpr char kName[] = "certificateDetailsDialog";

    /// The names of the value fields, in the order shown.
    static constexpr const char* kFields[] = {"subject", "issuer",        "notBefore", "notAfter",
                                              "key",     "keyIdentifier", "sha1",      "sha256"};

    /// The date of `seconds` as the user's locale writes it, in local time;
    /// with `utcTime`, in UTC followed by the time and "UTC", as openssl
    /// tells it. Without a locale, the ISO form: the C library's is ambiguous.
    static wxString Date(std::time_t seconds, bool utcTime);
};
