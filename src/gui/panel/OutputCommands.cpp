/*
 * Carries out the copy, export and print commands on the barcode the panel's encoder holds. Copy
 * and export share BuildCaptionedImage and stop when it yields no image; printing makes an encoder
 * of its own and checks its module size first. Export is in two halves: one opens the save dialog,
 * the other runs on its closed event and writes the file. The image travels between them as the
 * binding's user data.
 */
#include "gui/panel/OutputCommands.h"

#include <memory>
#include <optional>
#include <string>

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/print.h>
#include <wx/textctrl.h>

#include "core/barcode/PrintedModules.h"
#include "core/barcode/QRCodeEncoder.h"
#include "core/output/FindFontFile.h"
#include "core/output/OutputDefaults.h"
#include "gui/clipboard/SecretClipboard.h"
#include "gui/clipboard/SecretOffer.h"
#include "gui/dialogs/SmallModulesQuestion.h"
#include "gui/display/BarcodePanel.h"
#include "gui/output/BarcodeExport.h"
#include "gui/output/BarcodePrintout.h"
#include "gui/output/CaptionedBarcodeImage.h"
#include "gui/output/FailureText.h"
#include "gui/panel/MainPanel.h"
#include "gui/store/StoredSettings.h"

namespace {

/// The export image, owned by the save dialog's closed-event binding.
class ExportImage : public wxObject {
public:
    // Copying a wxImage shares its reference-counted pixels, so holding one here is cheap.
    explicit ExportImage(const wxImage& image) : image(image) {}
    const wxImage image;
};

/// Destroys a top-level window the toolkit's way, at the next idle time.
struct DestroyWindow {
    void operator()(wxWindow* window) const { window->Destroy(); }
};

}  // namespace

// Only keeps the references and calls nothing through them, so the panel may still be under
// construction.
OutputCommands::OutputCommands(MainPanel& panel, const wxTextCtrl& caption,
                               SecretClipboard& clipboard)
    : m_panel(panel), m_caption(caption), m_clipboard(clipboard) {}

// Without a caption no font is looked up, and wxDefaultSize stands for an unscaled image.
wxImage OutputCommands::BuildCaptionedImage(const QRCodeEncoder& encoder, bool scaleToPanel) const {
    const wxString caption = m_caption.GetValue();
    const std::string font =
        caption.empty() ? std::string() : FindFontFile(OutputDefaults::kCaptionFont);
    return BuildCaptionedBarcodeImage(
        encoder, caption, font,
        scaleToPanel ? m_panel.GetBarcodePanel()->GetSize() : wxDefaultSize);
}

void OutputCommands::Copy() {
    const wxImage image = BuildCaptionedImage(m_panel.GetEncoder(), true);
    if (!image.IsOk()) {
        return;
    }
    m_clipboard.Offer(SecretOffer::Image(image));
}

void OutputCommands::Export() {
    // Taken before the dialog opens, so the picture saved is the one present when the command
    // came.
    const wxImage image = BuildCaptionedImage(m_panel.GetEncoder(), true);
    if (!image.IsOk()) {
        return;
    }
    // Destroyed by OnSaveDialogClosed, and with it the binding and the image
    // it owns.
    auto* dialog =
        new wxFileDialog(m_panel.DialogParent(), _("Export Barcode to file"), wxEmptyString,
                         "password.png", _("PNG (*.png)|*.png"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                         wxDefaultPosition, wxDefaultSize, "filedlg");
    dialog->Bind(wxEVT_WINDOW_MODAL_DIALOG_CLOSED, &OutputCommands::OnSaveDialogClosed, this,
                 wxID_ANY, wxID_ANY, new ExportImage(image));
    // The answer arrives through the closed event, whether or not this call waits for it, so
    // nothing may use the dialog after this line.
    dialog->ShowWindowModal();
}

void OutputCommands::OnSaveDialogClosed(wxWindowModalDialogEvent& event) {
    // Covers both the cancelled and the saving path. Destruction is deferred, so the dialog's path
    // and the user data stay valid until the handler ends.
    const std::unique_ptr<wxDialog, DestroyWindow> dialog(event.GetDialog());
    if (event.GetReturnCode() != wxID_OK) {
        // Cancelling is the user's choice, not a failure: a record, never a box.
        wxLogDebug("Return code: %d", event.GetReturnCode());
        return;
    }
    // An unchecked cast: it holds because Export binds this handler with an ExportImage.
    const auto* exported = static_cast<const ExportImage*>(event.GetEventUserData());
    const StoredSettings settings(wxConfigBase::Get());
    SaveBarcodeExport(exported->image, wxStaticCast(dialog.get(), wxFileDialog)->GetPath(),
                      m_panel.GetEncoder(), settings.DumpCms(),
                      wxString::FromUTF8(settings.DumpCmsDirectory()));
}

void OutputCommands::Print() {
    const QRCodeEncoder& encoder = m_panel.GetEncoder();
    if (!encoder.HasImage()) {
        return;
    }
    const Result<QRCodeEncoder> print = BarcodePrintout::MakePrintEncoder(encoder);
    if (!print) {
        wxLogError("%s", FailureText(_("Unable to create the QR code."), print.Reason()));
        return;
    }
    // Asked before the print dialog opens; a refusal ends the command without a message.
    if (!AcceptModuleSize(print.Value())) {
        return;
    }
    // The printer works on its own copy of the print settings: what is chosen
    // in the print dialog does not carry over to the next print.
    wxPrinter printer(&m_printData);
    // Takes the address of the encoder inside `print`, which must therefore be declared first and
    // outlive the printout.
    BarcodePrintout printout(&print.Value(), m_caption.GetValue());
    printer.Print(m_panel.GetFrame(), &printout, true);
}

bool OutputCommands::AcceptModuleSize(const QRCodeEncoder& print) {
    // An inch is 25.4 mm, a tenth of it 2.54 mm: a length of 20 tenths is 50.8 mm.
    constexpr double kMmPerTenthInch = 2.54;
    const std::optional<PrintedModules::Shortfall> shortfall = PrintedModules::Check(
        BarcodePrintout::PrintSize(), kMmPerTenthInch, BarcodePrintout::ModulesAcross(print));
    // An empty result means no shortfall, so the user is not asked.
    if (!shortfall) {
        return true;
    }
    return AskToPrintSmallModules(m_panel.DialogParent(), *shortfall);
}
