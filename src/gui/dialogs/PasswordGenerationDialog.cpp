#include "gui/dialogs/PasswordGenerationDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "core/settings/Setting.h"
#include "gui/dialogs/PasswordGenerationDialogLayout.h"
#include "gui/store/ConfigSettingsSink.h"
#include "gui/store/StoredSettings.h"
#include "gui/widgets/Mnemonic.h"
#include "gui/widgets/ScreenReader.h"

namespace {

// Length reports name the dialog and its handler as their origin, not the
// build path of this file.
const char* const kLogFile = "PasswordGenerationDialog";

// Any number above the largest length reads the same; saturating keeps a
// run of digits of any length from overflowing.
constexpr long long kSaturatedLength = 1000000000000LL;

/// The number a length text stands for, read the way wcstoul reads base 10
/// (white space, an optional sign, then digits up to the first non-digit; no
/// digits read as 0), except that a leading minus makes it negative.
long long ReadLength(const wxString& text) {
    auto it = text.begin();
    while (it != text.end() && wxIsspace(*it)) {
        ++it;
    }
    bool negative = false;
    if (it != text.end() && (*it == '+' || *it == '-')) {
        negative = *it == '-';
        ++it;
    }
    long long value = 0;
    for (; it != text.end() && *it >= '0' && *it <= '9'; ++it) {
        value = std::min(value * 10 + (*it - '0'), kSaturatedLength);
    }
    return negative ? -value : value;
}

wxString FormatLength(long long length) {
    return wxString::Format("%lld", length);
}

/// Reports a length on the `side` of minimum ... maximum as coming from
/// `function`; true when it did.
bool ReportOutOfRange(HeldNumber::Stored side, long long minimum, long long maximum,
                      const char* function) {
    if (side == HeldNumber::Stored::kBelow) {
        wxLogger(wxLOG_Error, kLogFile, __LINE__, function, wxLOG_COMPONENT)
            .Log(_("The minimum value allowed is %d"), static_cast<int>(minimum));
        return true;
    }
    if (side == HeldNumber::Stored::kAbove) {
        wxLogger(wxLOG_Error, kLogFile, __LINE__, function, wxLOG_COMPONENT)
            .Log(_("The maximum value allowed is %d"), static_cast<int>(maximum));
        return true;
    }
    return false;
}

}  // namespace

wxBEGIN_EVENT_TABLE(PasswordGenerationDialog, wxDialog)
    EVT_SLIDER(ID_PW_LENGTH_SLIDER, PasswordGenerationDialog::OnPWLengthSlider)
    EVT_BUTTON(wxID_OK, PasswordGenerationDialog::OnOK)
    EVT_TEXT(ID_PW_LENGTH_TEXT, PasswordGenerationDialog::OnPWLengthEntry)
wxEND_EVENT_TABLE()

PasswordGenerationDialog::PasswordGenerationDialog(wxWindow* parent, wxWindowID id,
                                                   const wxString& title, const wxPoint& pos,
                                                   const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, wxDialogNameStr) {
    PasswordGenerationDialogLayout(this, true, true);
    FindWindow(wxID_OK)->SetLabel(_("Generate Password"));

    m_copyToClipboardCheck = wxStaticCast(FindWindow(ID_COPY_TO_CLIPBOARD), wxCheckBox);
    m_lengthSlider = wxStaticCast(FindWindow(ID_PW_LENGTH_SLIDER), wxSlider);
    m_lengthText = wxStaticCast(FindWindow(ID_PW_LENGTH_TEXT), wxTextCtrl);
    m_lengthText->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_lengthValue));
    FocusNextShownOnMnemonic(FindWindow(ID_PWGEN_LABEL));
    ShowAsDialogToScreenReaders(this);
    NameForScreenReaders(m_lengthText, _("Length of the password, in characters"));

    const StoredSettings settings(wxConfigBase::Get());
    const HeldNumber length = settings.PasswordLength();

    m_lengthSlider->SetRange(Setting::kPasswordLength.min, Setting::kPasswordLength.max);
    m_lengthSlider->SetValue(length.value);
    Layout();

    m_copyToClipboardCheck->SetValue(settings.CopyToClipboard());

    // A stored length outside the range is not the user's typing: it is
    // reported once and the nearest bound shown instead.
    ReportOutOfRange(length.stored, m_lengthSlider->GetMin(), m_lengthSlider->GetMax(),
                     "PasswordGenerationDialog::PasswordGenerationDialog");
    // The validator puts m_lengthValue back when the dialog is shown.
    m_lengthValue = FormatLength(length.value);
    m_lengthText->SetValue(m_lengthValue);
    // The new button label may need more room than the stock one had.
    GetSizer()->SetSizeHints(this);
}

PasswordGenerationDialog::~PasswordGenerationDialog() = default;

int PasswordGenerationDialog::GetPasswordLength() const {
    return m_lengthSlider->GetValue();
}

bool PasswordGenerationDialog::GetCopyToClipboard() const {
    return m_copyToClipboardCheck->GetValue();
}

void PasswordGenerationDialog::OnPWLengthSlider(wxCommandEvent&) {
    m_lengthText->SetValue(FormatLength(m_lengthSlider->GetValue()));
}

void PasswordGenerationDialog::OnPWLengthEntry(wxCommandEvent&) {
    // Typing passes through texts out of range ("2" on the way to "20"): they
    // are left as typed, and only a length in range moves the slider. OK
    // checks the range.
    const long long length = ReadLength(m_lengthText->GetValue());
    if (length >= m_lengthSlider->GetMin() && length <= m_lengthSlider->GetMax()) {
        m_lengthSlider->SetValue(static_cast<int>(length));
    }
}

void PasswordGenerationDialog::OnOK(wxCommandEvent& event) {
    // Validate before saving, so that a length text the validator refuses
    // (pasted letters after the digits) leaves the stored choices alone; the
    // dialog then stays open, and Cancel still changes nothing.
    if (!Validate()) {
        return;
    }
    // The slider holds the last length in range; the text may hold another.
    const int minimum = m_lengthSlider->GetMin();
    const int maximum = m_lengthSlider->GetMax();
    const HeldNumber typed =
        HeldNumber::Hold(ReadLength(m_lengthText->GetValue()), minimum, maximum);
    if (ReportOutOfRange(typed.stored, minimum, maximum, "PasswordGenerationDialog::OnOK")) {
        m_lengthText->SetFocus();
        m_lengthText->SelectAll();
        return;
    }
    ConfigSettingsSink settings(wxConfigBase::Get());
    settings.Write(Setting::kCopyToClipboard, m_copyToClipboardCheck->GetValue());
    settings.Write(Setting::kPasswordLength, m_lengthSlider->GetValue());
    event.Skip();
}
