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
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/print.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include "core/barcode/PrintedModules.h"
#include "core/barcode/QRCodeEncoder.h"
#include "core/crypto/EncryptionStatus.h"
#include "core/crypto/OpenSSLException.h"
#include "core/crypto/SealContent.h"
#include "core/output/FindFontFile.h"
#include "core/output/OutputDefaults.h"
#include "core/passgen/PasswordGenerator.h"
#include "gui/clipboard/SecretOffer.h"
#include "gui/dialogs/GeneratedPassword.h"
#include "gui/dialogs/PasswordGenerationDialog.h"
#include "gui/dialogs/SmallModulesQuestion.h"
#include "gui/display/BarcodePanel.h"
#include "gui/layout/Mnemonic.h"
#include "gui/layout/ScreenReader.h"
#include "gui/output/BarcodeExport.h"
#include "gui/output/BarcodePrintout.h"
#include "gui/output/CaptionedBarcodeImage.h"
#include "gui/output/FailureText.h"
#include "gui/panel/EncryptionStatusText.h"
#include "gui/panel/MainPanelLayout.h"
#include "gui/panel/SecretField.h"
#include "gui/panel/StatusLabel.h"
#include "gui/store/ConfigSettingsSink.h"
#include "gui/store/NarrowPath.h"
#include "gui/store/StoredSettings.h"

namespace {

/// The status bar's words for a payload that fits no symbol.
wxString TooLongText(const QRCodeEncoder::Overflow& overflow) {
    using Unit = QRCodeEncoder::Overflow::Unit;
    const auto length = static_cast<unsigned long>(overflow.length);
    const auto most = static_cast<unsigned long>(overflow.most);
    switch (overflow.unit) {
        case Unit::kDigits:
            return wxString::Format(_("Too long for a QR code: %lu digits, at most %lu"), length,
                                    most);
        case Unit::kCharacters:
            return wxString::Format(_("Too long for a QR code: %lu characters, at most %lu"),
                                    length, most);
        case Unit::kBytes:
            break;
    }
    return wxString::Format(_("Too long for a QR code: %lu bytes, at most %lu"), length, most);
}

}  // namespace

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
    : wxPanel(parent, id, pos, size, style, "panel"),
      m_encoder(std::make_unique<QRCodeEncoder>()),
      m_generator(std::make_unique<PasswordGenerator>()) {
    MainPanelLayout(this, true, true);

    m_maskedPassword = wxStaticCast(FindWindow(ID_MASKED_PASSWORD), wxTextCtrl);
    m_revealedPassword = wxStaticCast(FindWindow(ID_REVEALED_PASSWORD), wxTextCtrl);
    m_caption = wxStaticCast(FindWindow(ID_CAPTION), wxTextCtrl);
    m_revealButton = wxStaticCast(FindWindow(ID_REVEAL_BUTTON), wxButton);
    m_certificateFile = wxStaticCast(FindWindow(ID_CERTIFICATE_FILE), wxTextCtrl);
    m_chooseButton = wxStaticCast(FindWindow(ID_CHOOSE_CERTIFICATE), wxButton);
    m_encryptCheck = wxStaticCast(FindWindow(ID_ENCRYPT_CHECK), wxCheckBox);
    auto* statusLabel = wxStaticCast(FindWindow(ID_ENCRYPTION_STATUS), wxStaticText);
    m_statusLabel = StatusLabel(statusLabel);
    m_activePassword = m_maskedPassword;
    m_revealedPassword->Hide();
    KeepOutOfPrimarySelection(m_maskedPassword);
    KeepOutOfPrimarySelection(m_revealedPassword);
    FocusNextShownOnMnemonic(FindWindow(ID_PASSWORD_LABEL));
    FocusNextShownOnMnemonic(FindWindow(ID_CAPTION_LABEL));

    // The shorter "Hide Password" label must not shrink the button.
    m_revealButton->SetMinSize(m_revealButton->GetSize());

    m_display = new BarcodePanel(this);
    GetSizer()->Add(m_display, 1, wxEXPAND, 0);

    // The revealed field has no label of its own; the path field only shows.
    NameForScreenReaders(m_revealedPassword, _("Password"));
    NameForScreenReaders(m_certificateFile, _("Device certificate file"));
    ShowAsImageToScreenReaders(m_display);
    NameForScreenReaders(m_display, _("QR code"));
    // A change of status (turning red) is spoken when it happens.
    AnnounceChangesToScreenReaders(statusLabel);

    SetTypingLimit(m_maskedPassword, kMaskedPasswordLimit);

    const StoredSettings settings(wxConfigBase::Get());
    if (settings.PasswordRevealed()) {
        RevealPassword();
    }
    m_certificateFile->SetValue(wxString::FromUTF8(settings.LastCertificateFile()));
    const bool encrypted = settings.PasswordEncrypted();

    if (encrypted) {
        m_encryptCheck->SetValue(true);
        UpdateCertificate();
    }
    UpdateEncryptionStatus();
}

MainPanel::~MainPanel() = default;

void MainPanel::SetGenerator(std::unique_ptr<PasswordGenerator> generator) {
    if (generator != nullptr) {
        m_generator = std::move(generator);
    }
}

bool MainPanel::IsBarcodeAvailable() const {
    return !m_activePassword->IsEmpty() && m_encoder->HasImage();
}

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
        ShowStatus(wxEmptyString);
        return;
    }

    std::string bytes = SecretFieldUtf8(m_activePassword);
    const ScopedWipe<std::string> wipe(bytes);
    const int characters = static_cast<int>(m_activePassword->GetLastPosition());
    wxString summary;
    wxString problem;
    // What the barcode carries, for screen readers: never the password.
    wxString carries;
    Status encoded = Status::Ok();
    if (!encrypt) {
        summary.Printf(_("Unencrypted Password: %d characters"), characters);
        carries.Printf(_("password, %d characters"), characters);
        encoded = m_encoder->SetText(bytes);
    } else {
        m_display->ClearImage();
        std::vector<unsigned char> envelope;
        try {
            envelope = SealBytes(bytes, certificate.GetX509());
            summary.Printf(_("Password: %d characters, CMS Data: %d bytes"), characters,
                           static_cast<int>(envelope.size()));
            carries.Printf(_("sealed for %s, %d bytes"),
                           wxString::FromUTF8(certificate.FormatSubject()),
                           static_cast<int>(envelope.size()));
        } catch (const OpenSSLException& e) {
            // Said where the encryption status is, not in a box that would
            // come back on every keystroke and swallow the keys typed under it.
            problem = FailureText(_("Unable to encrypt password for device."), e.what());
            envelope.clear();
        }
        encoded =
            m_encoder->SetBinaryData(envelope.data(), static_cast<std::uint32_t>(envelope.size()));
    }
    if (const auto& overflow = m_encoder->GetOverflow()) {
        summary = TooLongText(*overflow);
        problem = summary;
    } else if (!encoded) {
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

void MainPanel::LoadCertificate(const wxString& path) {
    const std::optional<std::string> narrow = NarrowPath(path);
    if (narrow) {
        m_device.Load(*narrow);
    } else {
        m_device.RefuseUnreadable(EILSEQ);
    }
}

void MainPanel::UpdateCertificate() {
    if (m_encryptCheck->GetValue()) {
        LoadCertificate(m_certificateFile->GetValue());
    } else {
        m_device.Reset();
    }
}

void MainPanel::UpdateEncryptionStatus() {
    const EncryptionStatus status =
        EncryptionStatus::Of(m_encryptCheck->GetValue(), m_device, std::time(nullptr));
    m_statusText = EncryptionStatusText(status);
    m_statusColour = EncryptionStatusColour(status.GetLevel(), m_statusLabel.ThemeColour());
    DoGenerateQRCode();
}

void MainPanel::ShowStatus(const wxString& problem) {
    const wxString text = problem.empty() ? m_statusText : m_statusText + "\n" + problem;
    const wxColour colour =
        problem.empty() ? m_statusColour
                        : EncryptionStatusColour(EncryptionStatus::Level::kBlocked, wxColour());
    if (m_statusLabel.Show(text, colour)) {
        // The label changes between one and several lines.
        m_statusLabel.FitWidth(GetClientSize().x);
        Layout();
    }
}

void MainPanel::OnSize(wxSizeEvent& event) {
    m_statusLabel.FitWidth(GetClientSize().x);
    event.Skip();
}

void MainPanel::SetStatusBarText(const wxString& text) {
    wxStatusBar* statusBar = m_frame != nullptr ? m_frame->GetStatusBar() : nullptr;
    if (statusBar != nullptr) {
        statusBar->SetStatusText(text, 0);
    }
}

void MainPanel::PutPassword(wxTextCtrl* target, const wxString& text) {
    // The masked field's limit is for typing and pasting; a longer text moved
    // into it is kept whole.
    SetBeyondTypingLimit(target, text, target == m_maskedPassword ? kMaskedPasswordLimit : 0);
}

void MainPanel::CopyPassword(wxTextCtrl* source, wxTextCtrl* target) {
    wxString text = source->GetValue();
    const ScopedWipe<wxString> wipe(text);
    PutPassword(target, text);
    // The field going out of sight keeps no copy of its own.
    source->ChangeValue(wxEmptyString);
}

void MainPanel::RevealPassword() {
    GetSizer()->Hide(m_maskedPassword, true);
    CopyPassword(m_maskedPassword, m_revealedPassword);
    m_activePassword = m_revealedPassword;
    GetSizer()->Show(m_revealedPassword, true, true);
    m_revealButton->SetLabel(_("Hide Password"));
}

void MainPanel::HidePassword() {
    GetSizer()->Hide(m_revealedPassword, true);
    CopyPassword(m_revealedPassword, m_maskedPassword);
    m_activePassword = m_maskedPassword;
    GetSizer()->Show(m_maskedPassword, true, true);
    m_revealButton->SetLabel(_("Reveal Password"));
}

wxWindow* MainPanel::DialogParent() {
    return m_frame != nullptr ? static_cast<wxWindow*>(m_frame) : this;
}

void MainPanel::OnPasswordText(wxCommandEvent&) {
    // The encryption status follows the certificate, not the password: a
    // keystroke only makes the barcode again.
    DoGenerateQRCode();
}

void MainPanel::OnPasswordEnter(wxCommandEvent&) {
    DoGenerateQRCode();
}

void MainPanel::OnRevealPassword(wxCommandEvent&) {
    Freeze();
    ConfigSettingsSink settings(wxConfigBase::Get());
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
    long from = 0;
    long to = 0;
    m_revealedPassword->GetSelection(&from, &to);
    if (from == to) {
        return;
    }
    wxString text = m_revealedPassword->GetRange(from, to);
    const ScopedWipe<wxString> wipe(text);
    // A cut that the clipboard would not take leaves the text where it was.
    if (m_clipboard.Offer(SecretOffer::Text(text)) && event.GetEventType() == wxEVT_TEXT_CUT &&
        m_revealedPassword->IsEditable()) {
        m_revealedPassword->Remove(from, to);
    }
}

void MainPanel::OnChooseCertificate(wxCommandEvent&) {
    wxFileDialog dialog(DialogParent(), _("Choose a device's encryption certificate"),
                        wxEmptyString, wxEmptyString,
                        _("Certificate Files (*.cer;*.crt;*.der;*.pem)|*.cer;*.crt;*.der;*.pem|"
                          "All Files (*.*)|*.*"),
                        wxFD_OPEN, wxDefaultPosition, wxDefaultSize, "filedlg");
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    m_certificateFile->SetValue(dialog.GetPath());
    const wxString path = m_certificateFile->GetValue();
    LoadCertificate(path);
    ConfigSettingsSink(wxConfigBase::Get()).Write(Setting::kLastCertificateFile, path);
    UpdateEncryptionStatus();
}

void MainPanel::OnEncryptPassword(wxCommandEvent&) {
    const bool encrypt = m_encryptCheck->GetValue();
    ConfigSettingsSink(wxConfigBase::Get()).Write(Setting::kPasswordEncrypted, encrypt);
    UpdateCertificate();
    UpdateEncryptionStatus();
}

void MainPanel::OnCaptionText(wxCommandEvent&) {
    if (!m_caption->IsEmpty() && !m_activePassword->IsEmpty()) {
        DoGenerateQRCode();
    }
}

namespace {

/// The export image, owned by the save dialog's closed-event binding.
class ExportImage : public wxObject {
public:
    explicit ExportImage(const wxImage& image) : image(image) {}
    const wxImage image;
};

/// Destroys a top-level window the toolkit's way, at the next idle time.
struct DestroyWindow {
    void operator()(wxWindow* window) const { window->Destroy(); }
};

}  // namespace

wxImage MainPanel::BuildCaptionedImage(const QRCodeEncoder& encoder, bool scaleToPanel) {
    const wxString caption = m_caption->GetValue();
    const std::string font =
        caption.empty() ? std::string() : FindFontFile(OutputDefaults::kCaptionFont);
    return BuildCaptionedBarcodeImage(encoder, caption, font,
                                      scaleToPanel ? m_display->GetSize() : wxDefaultSize);
}

void MainPanel::CopyBarcodeToClipboard(wxCommandEvent&) {
    const wxImage image = BuildCaptionedImage(*m_encoder, true);
    if (!image.IsOk()) {
        return;
    }
    m_clipboard.Offer(SecretOffer::Image(image));
}

void MainPanel::ExportBarcode(wxCommandEvent&) {
    const wxImage image = BuildCaptionedImage(*m_encoder, true);
    if (!image.IsOk()) {
        return;
    }
    // Destroyed by OnSaveDialogClosedEvent, and with it the binding and the
    // image it owns.
    auto* dialog =
        new wxFileDialog(DialogParent(), _("Export Barcode to file"), wxEmptyString, "password.png",
                         _("PNG (*.png)|*.png"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                         wxDefaultPosition, wxDefaultSize, "filedlg");
    dialog->Bind(wxEVT_WINDOW_MODAL_DIALOG_CLOSED, &MainPanel::OnSaveDialogClosedEvent, this,
                 wxID_ANY, wxID_ANY, new ExportImage(image));
    dialog->ShowWindowModal();
}

void MainPanel::OnSaveDialogClosedEvent(wxWindowModalDialogEvent& event) {
    const std::unique_ptr<wxDialog, DestroyWindow> dialog(event.GetDialog());
    if (event.GetReturnCode() != wxID_OK) {
        // Cancelling is the user's choice, not a failure: a record, never a box.
        wxLogDebug("Return code: %d", event.GetReturnCode());
        return;
    }
    const auto* exported = static_cast<const ExportImage*>(event.GetEventUserData());
    const StoredSettings settings(wxConfigBase::Get());
    SaveBarcodeExport(exported->image, wxStaticCast(dialog.get(), wxFileDialog)->GetPath(),
                      *m_encoder, settings.DumpCms(),
                      wxString::FromUTF8(settings.DumpCmsDirectory()));
}

void MainPanel::PrintBarcode(wxCommandEvent&) {
    if (!m_encoder->HasImage()) {
        return;
    }
    const Result<QRCodeEncoder> print = BarcodePrintout::MakePrintEncoder(*m_encoder);
    if (!print) {
        wxLogError("%s", FailureText(_("Unable to create the QR code."), print.Reason()));
        return;
    }
    if (!AcceptModuleSize(print.Value())) {
        return;
    }
    // The printer works on its own copy of the print settings: what is chosen
    // in the print dialog does not carry over to the next print.
    wxPrinter printer(&m_printData);
    BarcodePrintout printout(&print.Value(), m_caption->GetValue());
    printer.Print(m_frame, &printout, true);
}

bool MainPanel::AcceptModuleSize(const QRCodeEncoder& print) {
    constexpr double kMmPerTenthInch = 2.54;
    const std::optional<PrintedModules::Shortfall> shortfall = PrintedModules::Check(
        BarcodePrintout::PrintSize(), kMmPerTenthInch, BarcodePrintout::ModulesAcross(print));
    if (!shortfall) {
        return true;
    }
    return AskToPrintSmallModules(DialogParent(), *shortfall);
}

void MainPanel::OnGeneratePassword(wxCommandEvent&) {
    PasswordGenerationDialog dialog(this, wxID_ANY, _("Strong Password Generator"),
                                    wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const int length = dialog.GetPasswordLength();

    // Every run reads the preferences afresh, so a change applies at once.
    m_generator->SetCharacters(StoredSettings(wxConfigBase::Get()).GeneratorCharacters());
    Result<std::string> generated = DrawPassword(*m_generator, length);
    std::string none;
    std::string& text = generated ? generated.Value() : none;
    const ScopedWipe<std::string> wipeGenerated(text);
    wxString password = wxString::FromUTF8(text.data(), text.size());
    const ScopedWipe<wxString> wipePassword(password);

    // A short result never enters the field, so no barcode is ever made of
    // part of a password; and a failure never costs the user what was typed.
    wxString previous = m_activePassword->GetValue();
    const ScopedWipe<wxString> wipePrevious(previous);
    std::string reason = generated.Reason();
    bool whole = generated && password.length() == static_cast<size_t>(length);
    if (whole) {
        // Raises the field's text event, which redraws the barcode.
        m_activePassword->SetValue(password);
        std::string shown = SecretFieldUtf8(m_activePassword);
        whole = shown == text;
        SecureWipe(shown);
        if (!whole) {
            reason = wxTRANSLATE("The password field did not take the whole password.");
            PutPassword(m_activePassword, previous);
        }
    }
    if (!whole) {
        // An empty pool is the user's own setting, not a fault: say what to change.
        const bool nothingLeft = !generated && m_generator->GetCharacters().Pool().empty();
        ShowGenerationFailure(this, nothingLeft, reason);
        return;
    }

    if (dialog.GetCopyToClipboard()) {
        // The bare password, without the caption.
        m_clipboard.Offer(SecretOffer::Text(password));
    }
}
