#pragma once

#include <wx/cmndata.h>
#include <wx/event.h>
#include <wx/image.h>

class MainPanel;
class QRCodeEncoder;
class SecretClipboard;
class wxTextCtrl;
class wxWindowModalDialogEvent;

/// The barcode's ways out of the window: the clipboard and a PNG file, both
/// with the caption under it, and the printer. Each works on the panel's
/// barcode as it is when the command comes; with none, it does nothing.
class OutputCommands : public wxEvtHandler {
public:
    /// `caption` and `clipboard` are the panel's and outlive this.
    OutputCommands(MainPanel& panel, const wxTextCtrl& caption, SecretClipboard& clipboard);

    OutputCommands(const OutputCommands&) = delete;
    OutputCommands& operator=(const OutputCommands&) = delete;

    /// `encoder`'s image with the caption under it, scaled into the display
    /// panel when `scaleToPanel`. Not OK when there is none or ImageMagick
    /// failed (then logged).
    wxImage BuildCaptionedImage(const QRCodeEncoder& encoder, bool scaleToPanel) const;

    /// Offers the captioned image to the clipboard, marked secret.
    void Copy();
    /// Asks where to save the captioned image, then saves it with the CMS
    /// dump the settings ask for.
    void Export();
    /// Prints the barcode after asking about modules too small to scan.
    void Print();

    wxPrintDialogData& PrintData() { return m_printData; }

private:
    /// Saves the export image (the binding's user data) where the save dialog
    /// says, then the CMS dump; destroys the dialog.
    void OnSaveDialogClosed(wxWindowModalDialogEvent& event);
    /// True when `print` (a print copy) comes out with modules large enough
    /// to scan, or when the user chooses to print it all the same.
    bool AcceptModuleSize(const QRCodeEncoder& print);

    MainPanel& m_panel;
    const wxTextCtrl& m_caption;
    SecretClipboard& m_clipboard;
    wxPrintDialogData m_printData;
};
