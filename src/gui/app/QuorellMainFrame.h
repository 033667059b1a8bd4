#pragma once

#include <wx/frame.h>

class MainPanel;
class wxTextCtrl;

/// The main frame's own command identifiers.
enum MainFrameCommandId {
    ID_EXPORT_BARCODE = 10025,
    ID_PRINT_BARCODE = 10026,
    ID_COPY_BARCODE = 10029,
    ID_GENERATE_PASSWORD = 10030,
    ID_OPEN_WEBSITE = 10032,
};

/// The program's only top-level window: menus, tool bar, status bar and the
/// password panel. Barcode commands go unchanged to the panel, enabled only
/// while it has a barcode to output; closing always ends the program.
class QuorellMainFrame : public wxFrame {
public:
    QuorellMainFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxDEFAULT_FRAME_STYLE);

    MainPanel* GetMainPanel() const { return m_panel; }

    /// The toolkit's show, with the window laid out at its own size from the
    /// first.
    bool Show(bool show = true) override;

private:
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id,
                                   const wxString& name) override;
    void CreateMenus();
    void CreateTools();

    void OnAbout(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnUpdateBarcodeCommand(wxUpdateUIEvent& event);
    void OnCopyBarcode(wxCommandEvent& event);
    void OnExportBarcode(wxCommandEvent& event);
    void OnPrintBarcode(wxCommandEvent& event);
    void OnGeneratePassword(wxCommandEvent& event);
    void OnPreferences(wxCommandEvent& event);
    void OnOpenWebsite(wxCommandEvent& event);
    /// Cut, Copy, Paste and Select All on the focused text field.
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateEditCommand(wxUpdateUIEvent& event);

    /// The text field of this frame that has the focus, if any.
    wxTextCtrl* FocusedTextField() const;
    /// Whether edit command `id` can act on `field` now.
    static bool CanEdit(const wxTextCtrl& field, int id);

    MainPanel* m_panel = nullptr;  // owned by the window hierarchy

    wxDECLARE_EVENT_TABLE();
};
