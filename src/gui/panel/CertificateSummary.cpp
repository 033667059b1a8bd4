/*
 * Keeps one row, a label and a Details button, that tells whose certificate is in use and how long
 * it lasts. Show takes new details, rewrites the label through Text and reports whether anything
 * changed, so the caller knows when to lay out again. The details last passed to Show are kept and
 * are what the dialog opens with.
 */
#include "gui/panel/CertificateSummary.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/dialogs/CertificateDetailsDialog.h"

namespace {

constexpr int kBorder = 5;

}  // namespace

CertificateSummary::CertificateSummary(wxWindow* parent, wxSizer* sizer)
    : m_row(new wxBoxSizer(wxHORIZONTAL)) {
    m_label = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               // A long subject is cut short rather than widening the
                               // window; the tooltip and the details hold all of it.
                               wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END,
                               kLabelName);
    m_details = new wxButton(parent, wxID_ANY, _("&Details..."), wxDefaultPosition, wxDefaultSize,
                             0, wxDefaultValidator, kButtonName);
    m_details->SetToolTip(_("Show the device certificate's subject, issuer, key and fingerprints"));
    m_row->Add(m_label, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, kBorder);
    m_row->Add(m_details, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBorder);
    sizer->Add(m_row, 0, wxEXPAND | wxBOTTOM, kBorder);
    // Hidden until Show is given details with a name, so the row takes no space before that.
    sizer->Hide(m_row);
    // The handler holds this object's address, so the object must neither move nor go away while
    // the button can still be clicked.
    m_details->Bind(wxEVT_BUTTON, [this, parent](wxCommandEvent&) { ShowDetails(parent); });
}

bool CertificateSummary::Show(const CertificateDetails& details, std::time_t now) {
    const bool shown = !details.name.empty();
    const wxString text = shown ? Text(details, now) : wxString();
    // Compared before the label and row are touched, or the old state would be lost. The first
    // item stands for the whole row, as ShowItems sets them together; the typed zero selects the
    // overload by index, which a bare 0 would leave ambiguous with the pointer ones.
    const bool changed = m_row->IsShown(std::size_t{0}) != shown || m_label->GetLabel() != text;
    m_shown = details;
    m_label->SetLabel(text);
    m_label->SetToolTip(text);
    m_row->ShowItems(shown);
    return changed;
}

void CertificateSummary::ShowDetails(wxWindow* parent) const {
    CertificateDetailsDialog dialog(wxGetTopLevelParent(parent), m_shown);
    dialog.ShowModal();
}

wxString CertificateSummary::Text(const CertificateDetails& details, std::time_t now) {
    const wxString name = wxString::FromUTF8(details.name);
    switch (details.ValidityAt(now)) {
        case CertificateDetails::Validity::kExpired:
            return wxString::Format(_("Device: %s, EXPIRED on %s."), name, Date(details.notAfter));
        case CertificateDetails::Validity::kNotYetValid:
            return wxString::Format(_("Device: %s, NOT VALID before %s."), name,
                                    Date(details.notBefore));
        case CertificateDetails::Validity::kExpiresSoon: {
            const int days = details.DaysLeft(now);
            // Zero days has its own wording, so the plural forms below never have to say "in 0
            // days".
            if (days == 0) {
                return wxString::Format(_("Device: %s, expires TODAY (%s)."), name,
                                        Date(details.notAfter));
            }
            // The count both picks the form and is printed: 1 gives "in 1 day", 5 gives "in 5
            // days".
            return wxString::Format(wxPLURAL("Device: %s, expires in %d day, on %s.",
                                             "Device: %s, expires in %d days, on %s.", days),
                                    name, days, Date(details.notAfter));
        }
        case CertificateDetails::Validity::kValid:
            break;
    }
    return wxString::Format(_("Device: %s, valid until %s."), name, Date(details.notAfter));
}

wxString CertificateSummary::Date(std::time_t seconds) {
    return CertificateDetailsDialog::Date(seconds, false);
}
