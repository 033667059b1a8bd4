/*
 * Ties the password fields, the certificate choice and the status label to the barcode on display.
 * A change of certificate or of the encryption box goes through UpdateEncryptionStatus, which
 * works out the status text and colour and then calls DoGenerateQRCode; a keystroke goes to
 * DoGenerateQRCode directly and reuses that stored status. The field now shown, m_activePassword,
 * is the one the barcode is made from, and m_device holds the certificate it is sealed for.
 * Settings are written when the user changes them and read back in the constructor.
 */
#include "gui/panel/MainPanel.h"

#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "core/barcode/BarcodePayload.h"
#include "core/barcode/QRCodeEncoder.h"
#include "core/crypto/CertificateDetails.h"
#include "core/crypto/EncryptionStatus.h"
#include "core/crypto/SealedPayload.h"
#include "core/passgen/PasswordGenerator.h"
#include "gui/display/BarcodePanel.h"
#include "gui/output/FailureText.h"
#include "gui/panel/CertificateChooser.h"
#include "gui/panel/CertificateDropTarget.h"
#include "gui/panel/CertificateSummary.h"
#include "gui/panel/EncryptionStatusText.h"
#include "gui/panel/MainPanelLayout.h"
#include "gui/panel/OutputCommands.h"
#include "gui/panel/PasswordFields.h"
#include "gui/panel/SecretField.h"
#include "gui/panel/StatusLabel.h"
#include "gui/panel/TooLongText.h"
#include "gui/store/ConfigSettingsSink.h"
#include "gui/store/StoredSettings.h"
#include "gui/text/NarrowPath.h"
#include "gui/widgets/Mnemonic.h"
#include "gui/widgets/ScreenReader.h"

wxBEGIN_EVENT_TABLE(MainPanel, wxPanel)
    EVT_TEXT(ID_MASKED_PASSWORD, MainPanel::OnPasswordText)
    EVT_TEXT(ID_REVEALED_PASSWORD, MainPanel::OnPasswordText)
    EVT_TEXT_ENTER(ID_MASKED_PASSWORD, MainPanel::OnPasswordEnter)
    EVT_TEXT_ENTER(ID_REVEALED_PASSWORD, MainPanel::OnPasswordEnter)
    EVT_BUTTON(ID_REVEAL_BUTTON, MainPanel::OnRevealPassword)
    EVT_TEXT_COPY(ID_REVEALED_PASSWORD, MainPanel::OnCopyPassword)
    EVT_TEXT_CUT(ID_REVEALED_PASSWORD, MainPanel::OnCopyPassword)
    EVT_BUTTON(ID_CHOOSE_CERTIFICATE, MainPanel::OnChooseCertificate)
    EVT_CHECKBOX(ID_ENCRYPT_CHECK, MainPanel::OnEncryptPassword)
    EVT_TEXT(ID_CAPTION, MainPanel::OnCaptionText)
    EVT_SIZE(MainPanel::OnSize)
wxEND_EVENT_TABLE()

MainPanel::MainPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     long style)
    : wxPanel(parent, id, pos, size, style, "panel"), m_encoder(std::make_unique<QRCodeEncoder>()) {
    // Must run first: it creates the child windows that FindWindow looks up by ID below, and the
    // sizer that the summary and the display are added to.
    MainPanelLayout(this, true, true);

    m_password = std::make_unique<PasswordFields>(this);
    m_maskedPassword = m_password->Masked();
    m_caption = wxStaticCast(FindWindow(ID_CAPTION), wxTextCtrl);
    m_certificateFile = wxStaticCast(FindWindow(ID_CERTIFICATE_FILE), wxTextCtrl);
    m_chooseButton = wxStaticCast(FindWindow(ID_CHOOSE_CERTIFICATE), wxButton);
    m_encryptCheck = wxStaticCast(FindWindow(ID_ENCRYPT_CHECK), wxCheckBox);
    auto* statusLabel = wxStaticCast(FindWindow(ID_ENCRYPTION_STATUS), wxStaticText);
    m_statusLabel = StatusLabel(statusLabel);
    // Set before anything that makes a barcode, since DoGenerateQRCode reads the password through
    // this pointer.
    m_activePassword = m_maskedPassword;
    FocusNextShownOnMnemonic(FindWindow(ID_CAPTION_LABEL));

    // Added to the sizer before the barcode display, which places the summary row ahead of it.
    m_summary = std::make_unique<CertificateSummary>(this, GetSizer());
    // Owned by the panel once set.
    SetDropTarget(new CertificateDropTarget(
        [this](const wxArrayString& files) { return ChooseDroppedCertificate(files); }));
    m_display = new BarcodePanel(this);
    GetSizer()->Add(m_display, 1, wxEXPAND, 0);
    m_output = std::make_unique<OutputCommands>(*this, *m_caption, m_clipboard);

    // The path field only shows.
    NameForScreenReaders(m_certificateFile, _("Device certificate file"));
    ShowAsImageToScreenReaders(m_display);
    NameForScreenReaders(m_display, _("QR code"));
    // A change of status (turning red) is spoken when it happens.
    AnnounceChangesToScreenReaders(statusLabel);

    const StoredSettings settings(wxConfigBase::Get());
    if (settings.PasswordRevealed()) {
        RevealPassword();
    }
    // The path is restored even with encryption off, so that ticking the box later has a file to
    // load.
    m_certificateFile->SetValue(wxString::FromUTF8(settings.LastCertificateFile()));
    const bool encrypted = settings.PasswordEncrypted();

    if (encrypted) {
        // Setting the box from code raises no event, so OnEncryptPassword does not run and the
        // certificate is loaded explicitly.
        m_encryptCheck->SetValue(true);
        UpdateCertificate();
    }
    // Runs with encryption on or off, to give the label, the summary and the display their first
    // state.
    UpdateEncryptionStatus();
}

// Defaulted here, where the types owned by the unique_ptr members are complete.
MainPanel::~MainPanel() = default;

PasswordGenerator& MainPanel::GetGenerator() {
    return m_generate.Generator();
}

void MainPanel::SetGenerator(std::unique_ptr<PasswordGenerator> generator) {
    m_generate.SetGenerator(std::move(generator));
}

wxPrintDialogData& MainPanel::GetPrintDialogData() {
    return m_output->PrintData();
}

bool MainPanel::IsBarcodeAvailable() const {
    return !m_activePassword->IsEmpty() && m_encoder->HasImage();
}

// Makes the barcode again from the shown field, plain or sealed, and brings the status bar, status
// label, screen reader text and display in line with the outcome. It relies on m_statusText and
// m_statusColour being current, so a change of certificate or of the encryption box must go
// through UpdateEncryptionStatus instead.
void MainPanel::DoGenerateQRCode() {
    const bool encrypt = m_encryptCheck->GetValue();
    m_display->ShowHint(m_activePassword->IsEmpty());
    const OpenSSLX509& certificate = m_device.Certificate();
    // IsValid only says a certificate is held: an expired one is "valid" here
    // and still seals, with the status's warning.
    if (m_activePassword->IsEmpty() || (encrypt && !certificate.IsValid())) {
        // Drop the encoder's symbol too: with encryption asked for, the last
        // plain barcode must not stay available for export, print or copy.
        m_encoder->Clear();
        m_display->ClearImage();
        m_display->Refresh(true);
        DescribeForScreenReaders(m_display,
                                 m_display->IsHintShown() ? BarcodePanel::HintText() : wxString());
        SetStatusBarText(wxEmptyString);
        // An empty problem puts back the stored status, removing an error line left by an earlier
        // attempt.
        ShowStatus(wxEmptyString);
        return;
    }

    std::string bytes = SecretFieldUtf8(m_activePassword);
    const ScopedWipe<std::string> wipe(bytes);
    // Counts characters, not UTF-8 bytes: "pässword" is 8 characters here but 9 bytes in the
    // string above.
    const int characters = static_cast<int>(m_activePassword->GetLastPosition());
    wxString summary;
    wxString problem;
    // What the barcode carries, for screen readers: never the password.
    wxString carries;
    Status encoded = Status::Ok();
    if (!encrypt) {
        summary.Printf(_("Unencrypted Password: %d characters"), characters);
        carries.Printf(_("password, %d characters"), characters);
        // Moved: a keystroke makes no copy of the password beyond the encoder's.
        encoded = BarcodePayload::Plain(std::move(bytes)).EncodeInto(*m_encoder);
    } else {
        m_display->ClearImage();
        const Result<BarcodePayload> sealed = SealPayload(bytes, certificate.GetX509());
        if (sealed) {
            const int size = static_cast<int>(sealed.Value().Bytes());
            summary.Printf(_("Password: %d characters, CMS Data: %d bytes"), characters, size);
            carries.Printf(_("sealed for %s, %d bytes"),
                           wxString::FromUTF8(certificate.FormatSubject()), size);
            encoded = sealed.Value().EncodeInto(*m_encoder);
        } else {
            // Said where the encryption status is, not in a box that would
            // come back on every keystroke and swallow the keys typed under it.
            problem = FailureText(_("Unable to encrypt password for device."), sealed.Reason());
            // Nothing was encoded on this path, so the encoder could still hold the symbol of an
            // earlier password; HasImage below must not find it.
            m_encoder->Clear();
            encoded = sealed.GetStatus();
        }
    }
    // Tested before the general failure, so a password that is too long gets its own explanation,
    // in the status bar as well as in the label.
    if (const auto& overflow = m_encoder->GetOverflow()) {
        summary = TooLongText(*overflow);
        problem = summary;
    } else if (!encoded) {
        // The summary was written before encoding was tried and would describe a barcode that does
        // not exist.
        summary.clear();
        // A failed seal already says why there is nothing to encode.
        if (problem.empty()) {
            problem = FailureText(_("Unable to create the QR code."), encoded.Reason());
        }
    }
    SetStatusBarText(summary);
    ShowStatus(problem);
    DescribeForScreenReaders(m_display, m_encoder->HasImage() ? carries : wxString());

    if (m_encoder->HasImage()) {
        wxMemoryInputStream png(m_encoder->GetPngData(), m_encoder->GetPngLength());
        m_display->LoadImage(png);
    } else {
        m_display->ClearImage();
    }
    // Only the barcode changed: repainting the whole panel would redraw
    // every field and label on each keystroke.
    m_display->Refresh(true);
}

// Loads the certificate into m_device but refreshes nothing on screen; callers follow with
// UpdateEncryptionStatus. A path with no narrow form is recorded as unreadable with EILSEQ, the
// system's error for an invalid character sequence, so it is reported through the status like
// other refusals.
void MainPanel::LoadCertificate(const wxString& path) {
    const std::optional<std::string> narrow = NarrowPath(path);
    if (narrow) {
        m_device.Load(*narrow);
    } else {
        m_device.RefuseUnreadable(EILSEQ);
    }
}

// Ticking the box reads the file named in the path field again; clearing it drops the certificate
// held.
void MainPanel::UpdateCertificate() {
    if (m_encryptCheck->GetValue()) {
        LoadCertificate(m_certificateFile->GetValue());
    } else {
        m_device.Reset();
    }
}

// Text and colour are stored first because DoGenerateQRCode, called last, shows them through
// ShowStatus.
void MainPanel::UpdateEncryptionStatus() {
    const EncryptionStatus status =
        EncryptionStatus::Of(m_encryptCheck->GetValue(), m_device, std::time(nullptr));
    m_statusText = EncryptionStatusText(status);
    m_statusColour = EncryptionStatusColour(status.GetLevel(), m_statusLabel.ThemeColour());
    // Both are needed: ChooseCertificate loads a file even while the box is clear, so holding a
    // certificate does not mean that passwords are sealed for it.
    const bool sealing = m_encryptCheck->GetValue() && m_device.Certificate().IsValid();
    const CertificateDetails details =
        sealing ? CertificateDetails::Of(m_device.Certificate()) : CertificateDetails();
    // Laid out only when the row's text or visibility changed.
    if (m_summary->Show(details, std::time(nullptr))) {
        Layout();
    }
    DoGenerateQRCode();
}

// Shows the stored status, with the problem as an extra line in the blocked colour. The stored
// text and colour are left alone, so the next call without a problem restores them.
void MainPanel::ShowStatus(const wxString& problem) {
    const wxString text = problem.empty() ? m_statusText : m_statusText + "\n" + problem;
    const wxColour colour =
        problem.empty() ? m_statusColour
                        : EncryptionStatusColour(EncryptionStatus::Level::kBlocked, wxColour());
    // Work is done only when the label changed, which spares a layout on ordinary keystrokes; the
    // width is fitted first so that Layout measures the label in its final form.
    if (m_statusLabel.Show(text, colour)) {
        // The label changes between one and several lines.
        m_statusLabel.FitWidth(GetClientSize().x);
        Layout();
    }
}

void MainPanel::OnSize(wxSizeEvent& event) {
    m_statusLabel.FitWidth(GetClientSize().x);
    // Skipped so that the toolkit's own size handling still takes place.
    event.Skip();
}

void MainPanel::SetStatusBarText(const wxString& text) {
    // Without a frame or a status bar the text is simply dropped.
    wxStatusBar* statusBar = m_frame != nullptr ? m_frame->GetStatusBar() : nullptr;
    if (statusBar != nullptr) {
        statusBar->SetStatusText(text, 0);
    }
}

void MainPanel::RevealPassword() {
    // Reveal and Hide return the field now in use; keeping that result is what makes later reads
    // take the password from the right one.
    m_activePassword = m_password->Reveal();
}

void MainPanel::HidePassword() {
    m_activePassword = m_password->Hide();
}

wxWindow* MainPanel::DialogParent() {
    return m_frame != nullptr ? static_cast<wxWindow*>(m_frame) : this;
}

void MainPanel::OnPasswordText(wxCommandEvent&) {
    // The encryption status follows the certificate, not the password: a
    // keystroke only makes the barcode again.
    DoGenerateQRCode();
}

// Enter makes the barcode again though the text is unchanged; with encryption on, the password is
// sealed anew.
void MainPanel::OnPasswordEnter(wxCommandEvent&) {
    DoGenerateQRCode();
}

void MainPanel::OnRevealPassword(wxCommandEvent&) {
    // Held until Thaw, so that swapping the fields and the new layout appear as one repaint.
    Freeze();
    ConfigSettingsSink settings(wxConfigBase::Get());
    // Which field is active is itself the state, so no separate flag has to be kept in step.
    if (m_activePassword == m_maskedPassword) {
        RevealPassword();
        settings.Write(Setting::kPasswordRevealed, true);
    } else {
        HidePassword();
        settings.Write(Setting::kPasswordRevealed, false);
    }
    Layout();
    Thaw();
}

void MainPanel::OnCopyPassword(wxClipboardTextEvent& event) {
    // Not skipped, so GTK's plain copy never runs: every copy of the password,
    // by its keys, the field's own menu or the Edit menu, is a secret offer.
    m_password->CopySelection(event, m_clipboard);
}

void MainPanel::OnChooseCertificate(wxCommandEvent&) {
    // Opens at the current path's folder; cancelling leaves the path, the certificate and the
    // setting as they were.
    if (const std::optional<wxString> path =
            CertificateChooser::Ask(DialogParent(), m_certificateFile->GetValue())) {
        ChooseCertificate(*path);
    }
}

bool MainPanel::ChooseDroppedCertificate(const wxArrayString& files) {
    // Which of several files a desktop lists first is no choice the user
    // made: sealing for the wrong device is worse than asking again.
    if (files.size() != 1) {
        wxLogError(_("Drop one certificate file at a time: %d files were dropped."),
                   static_cast<int>(files.size()));
        // Refused without touching the certificate already chosen.
        return false;
    }
    ChooseCertificate(files[0]);
    return true;
}

// The common end of the dialog and of a drop. The certificate is loaded before the status is
// worked out, because the status and the barcode both read m_device. The path is remembered even
// if the file turns out to be unusable.
void MainPanel::ChooseCertificate(const wxString& path) {
    m_certificateFile->SetValue(path);
    LoadCertificate(path);
    ConfigSettingsSink(wxConfigBase::Get()).Write(Setting::kLastCertificateFile, path);
    UpdateEncryptionStatus();
}

void MainPanel::OnEncryptPassword(wxCommandEvent&) {
    const bool encrypt = m_encryptCheck->GetValue();
    ConfigSettingsSink(wxConfigBase::Get()).Write(Setting::kPasswordEncrypted, encrypt);
    // The certificate is loaded or dropped first; in the other order the status and barcode would
    // be made from the previous one.
    UpdateCertificate();
    UpdateEncryptionStatus();
}

void MainPanel::OnCaptionText(wxCommandEvent&) {
    if (!m_caption->IsEmpty() && !m_activePassword->IsEmpty()) {
        DoGenerateQRCode();
    }
}

wxImage MainPanel::BuildCaptionedImage(const QRCodeEncoder& encoder, bool scaleToPanel) {
    return m_output->BuildCaptionedImage(encoder, scaleToPanel);
}

void MainPanel::CopyBarcodeToClipboard(wxCommandEvent&) {
    m_output->Copy();
}

void MainPanel::ExportBarcode(wxCommandEvent&) {
    m_output->Export();
}

void MainPanel::PrintBarcode(wxCommandEvent&) {
    m_output->Print();
}

void MainPanel::OnGeneratePassword(wxCommandEvent&) {
    // Works on the field now shown; setting its text raises the text event, and OnPasswordText
    // then makes the barcode.
    m_generate.Run(this, *m_password, m_activePassword, m_clipboard);
}
