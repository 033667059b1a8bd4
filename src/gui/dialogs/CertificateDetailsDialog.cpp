/*
 * Shows a certificate's details as rows of label and read-only field above a Close button, and
 * formats its dates. The labels, values and kFields are parallel arrays: one index gives a row's
 * caption, content and window name, so a row added or moved must change in all three.
 */
#include "gui/dialogs/CertificateDetailsDialog.h"

#include <clocale>
#include <cstring>
#include <string>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/widgets/ScreenReader.h"

namespace {

constexpr int kBorder = 5;

}  // namespace

CertificateDetailsDialog::CertificateDetailsDialog(wxWindow* parent,
                                                   const CertificateDetails& details)
    : wxDialog(parent, wxID_ANY, _("Device Certificate"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, kName) {
    const wxString labels[] = {
        _("Subject:"), _("Issuer:"),         _("Valid from:"),        _("Valid until:"),
        _("Key:"),     _("Key identifier:"), _("SHA-1 fingerprint:"), _("SHA-256 fingerprint:")};
    const std::string values[] = {details.subject,
                                  details.issuer,
                                  Date(details.notBefore, true).utf8_string(),
                                  Date(details.notAfter, true).utf8_string(),
                                  details.key,
                                  details.keyIdentifier,
                                  details.sha1,
                                  details.sha256};
    auto* grid = new wxFlexGridSizer(2, kBorder, kBorder);
    grid->AddGrowableCol(1);
    const wxSize fieldSize(ConvertDialogToPixels(wxSize(260, -1)));
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0,
                  wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
        // Read-only fields rather than labels: a fingerprint is compared by
        // copying it as often as by reading it.
        auto* field =
            new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(values[i]), wxDefaultPosition,
                           fieldSize, wxTE_READONLY, wxDefaultValidator, kFields[i]);
        // "Key:" is announced as "Key". BeforeLast returns an empty string when it finds no colon,
        // so a translated label has to keep one.
        NameForScreenReaders(field, wxStripMenuCodes(labels[i]).BeforeLast(':'));
        grid->Add(field, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 2 * kBorder);
    auto* buttons = new wxStdDialogButtonSizer();
    auto* close = new wxButton(this, wxID_CLOSE);
    buttons->AddButton(close);
    buttons->Realize();
    // Esc would otherwise look for a Cancel or OK button, and there is neither here. The escape id
    // also makes a click on Close end the dialog.
    SetEscapeId(wxID_CLOSE);
    close->SetDefault();
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * kBorder);
    SetSizerAndFit(top);
    Centre(wxBOTH);
    close->SetFocus();
}

wxString CertificateDetailsDialog::Date(std::time_t seconds, bool utcTime) {
    std::tm tm{};
    if (utcTime) {
        gmtime_r(&seconds, &tm);
    } else {
        localtime_r(&seconds, &tm);
    }
    // A null locale argument only asks for the current setting and changes nothing.
    const char* locale = std::setlocale(LC_TIME, nullptr);
    const bool plain =
        locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0;
    // In the C locale, 0 seconds with utcTime set gives "1970-01-01 00:00:00 UTC"; without it,
    // just the local date.
    const std::string format =
        std::string(plain ? "%Y-%m-%d" : "%x") + (utcTime ? " %H:%M:%S UTC" : "");
    char text[80];
    // Zero means the text and its terminator did not fit, which leaves the buffer's contents
    // undefined, so an empty string is returned instead.
    if (std::strftime(text, sizeof text, format.c_str(), &tm) == 0) {
        return wxString();
    }
    // strftime writes in the locale's own encoding, which need not be UTF-8.
    return wxString(text, wxConvLibc);
}
