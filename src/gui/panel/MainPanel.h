#pragma once

#include <memory>

#include <wx/arrstr.h>
#include <wx/cmndata.h>
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "core/crypto/DeviceCertificate.h"
#include "core/crypto/OpenSSLX509.h"
#include "gui/clipboard/SecretClipboard.h"
#include "gui/panel/GeneratePasswordCommand.h"
#include "gui/panel/PasswordFields.h"
#include "gui/panel/StatusLabel.h"

class BarcodePanel;
class CertificateSummary;
class OutputCommands;
class PasswordGenerator;
class QRCodeEncoder;
class wxButton;
class wxCheckBox;
class wxClipboardTextEvent;
class wxFrame;
class wxStaticText;
class wxTextCtrl;

/// The panel that fills the main frame: password entry (masked or revealed),
/// caption, encryption switch with the device certificate, the encryption
/// status, and the barcode display. Every change that can affect the barcode
/// ends in DoGenerateQRCode.
class MainPanel : public wxPanel {
public:
    /// Longest password that can be typed into the masked field.
    static constexpr int kMaskedPasswordLimit = PasswordFields::kMaskedLimit;

    MainPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL | wxNO_BORDER);
    ~MainPanel() override;

    MainPanel(const MainPanel&) = delete;
    MainPanel& operator=(const MainPanel&) = delete;

    /// The frame whose status bar gets the summaries and that parents the
    /// dialogs; until set, the panel itself parents them.
    void SetFrame(wxFrame* frame) { m_frame = frame; }
    wxFrame* GetFrame() const { return m_frame; }

    /// True while the shown password field is not empty and the encoder holds a symbol.
    bool IsBarcodeAvailable() const;

    /// Rebuilds the barcode, the status bar summary and the display from the
    /// current password, switch and certificate.
    void DoGenerateQRCode();
    /// Reloads the certificate from the file field while the switch is on; drops it otherwise.
    void UpdateCertificate();
    /// Sets the status label for the switch and certificate, then regenerates.
    void UpdateEncryptionStatus();
    void RevealPassword();
    void HidePassword();

    // Commands forwarded unchanged by the main frame.
    void ExportBarcode(wxCommandEvent& event);
    void PrintBarcode(wxCommandEvent& event);
    void CopyBarcodeToClipboard(wxCommandEvent& event);
    void OnGeneratePassword(wxCommandEvent& event);

    // What the output commands work on.
    QRCodeEncoder& GetEncoder() { return *m_encoder; }
    BarcodePanel* GetBarcodePanel() const { return m_display; }
    /// The password field currently shown: masked (10001) or revealed (10002).
    wxTextCtrl* GetActivePasswordField() const { return m_activePassword; }
    wxPrintDialogData& GetPrintDialogData();
    PasswordGenerator& GetGenerator();
    /// Replaces the generator the generate-password command draws with.
    void SetGenerator(std::unique_ptr<PasswordGenerator> generator);
    const OpenSSLX509& GetCertificate() const { return m_device.Certificate(); }

    /// The barcode as it leaves through the clipboard and export: `encoder`'s
    /// image with the caption field's text under it, scaled into the display
    /// panel when `scaleToPanel`. Not OK when there is none or ImageMagick
    /// failed (then logged).
    wxImage BuildCaptionedImage(const QRCodeEncoder& encoder, bool scaleToPanel);

    /// Parent for the panel's dialogs: the frame, or the panel itself.
    wxWindow* DialogParent();

private:
    void OnPasswordText(wxCommandEvent& event);
    void OnPasswordEnter(wxCommandEvent& event);
    void OnRevealPassword(wxCommandEvent& event);
    /// Copy and Cut of the revealed password, however the user asks.
    void OnCopyPassword(wxClipboardTextEvent& event);
    void OnChooseCertificate(wxCommandEvent& event);
    /// Chooses the one file dropped as the dialog chooses; refuses several.
    bool ChooseDroppedCertificate(const wxArrayString& files);
    /// Takes `path` as the certificate file: shown, loaded, stored.
    void ChooseCertificate(const wxString& path);
    void OnEncryptPassword(wxCommandEvent& event);
    void OnCaptionText(wxCommandEvent& event);

    /// Replaces the held certificate by the one in `path`; none when unreadable.
    void LoadCertificate(const wxString& path);
    /// Shows the encryption status with `problem`, if any, under it on red.
    void ShowStatus(const wxString& problem);
    void OnSize(wxSizeEvent& event);
    /// Field 0 of the frame's status bar, when there is one.
    void SetStatusBarText(const wxString& text);

    std::unique_ptr<PasswordFields> m_password;
    // Of m_password's fields, the one shown and the masked one.
    wxTextCtrl* m_activePassword = nullptr;
    wxTextCtrl* m_maskedPassword = nullptr;
    wxTextCtrl* m_caption = nullptr;
    BarcodePanel* m_display = nullptr;
    std::unique_ptr<QRCodeEncoder> m_encoder;
    wxFrame* m_frame = nullptr;
    wxTextCtrl* m_certificateFile = nullptr;
    wxButton* m_chooseButton = nullptr;
    wxCheckBox* m_encryptCheck = nullptr;
    StatusLabel m_statusLabel;
    std::unique_ptr<CertificateSummary> m_summary;
    GeneratePasswordCommand m_generate;
    DeviceCertificate m_device;
    // The encryption status as the switch and certificate make it; the label
    // shows it with the barcode's problem added.
    wxString m_statusText;
    wxColour m_statusColour;
    // Goes with the panel, at the program's end, clearing or handing over its offer.
    SecretClipboard m_clipboard;
    // Uses the clipboard, so goes before it.
    std::unique_ptr<OutputCommands> m_output;

    wxDECLARE_EVENT_TABLE();
};
