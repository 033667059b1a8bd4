#pragma once

#include <ctime>

#include <wx/string.h>

#include "core/crypto/CertificateDetails.h"

class wxButton;
class wxSizer;
class wxStaticText;
class wxWindow;

/// The line under the encryption status that says whom a password is
/// sealed for and until when, with the button that shows the rest.
class CertificateSummary {
public:
    /// The window names of the line and of its button.
    static constexpr char kLabelName[] = "certificateSummary";
    static constexpr char kButtonName[] = "certificateDetails";

    /// Adds the line and its Details button to `sizer` on `parent`, hidden.
    CertificateSummary(wxWindow* parent, wxSizer* sizer);

    /// Shows `details` as at `now`; hides the line when they name no one.
    /// True when its text or shown state changed.
    bool Show(const CertificateDetails& details, std::time_t now);
    /// Shows the details in their dialog over `parent`.
    void ShowDetails(wxWindow* parent) const;

    /// "Device: NAME, valid until DATE." and its expiring and expired forms.
    static wxString Text(const CertificateDetails& details, std::time_t now);
    /// The date of `seconds` as the user's locale writes it, in local time.
    static wxString Date(std::time_t seconds);

private:
    wxStaticText* m_label = nullptr;
    wxButton* m_details = nullptr;
    wxSizer* m_row = nullptr;
    CertificateDetails m_shown;
};
