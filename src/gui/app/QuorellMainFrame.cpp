#include "gui/app/QuorellMainFrame.h"

#include <gtk/gtk.h>
#include <wx/aboutdlg.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "gui/app/AboutInfo.h"
#include "gui/app/Artwork.h"
#include "gui/app/DeferredStatusBar.h"
#include "gui/app/MakerInfo.h"
#include "gui/dialogs/PreferencesDialog.h"
#include "gui/panel/MainPanel.h"

namespace {

// Fits a 1024 x 568 work area with a title bar, and 960 x 600 logical
// pixels at twice the scale; the window still opens at 600 x 600.
const wxSize kMinimumSize(600, 500);

}  // namespace

// EVT_MENU also receives tool bar clicks, so the tools need no entries of their own. Commands
// without an EVT_UPDATE_UI entry, such as generating a password, are never disabled here.
wxBEGIN_EVENT_TABLE(QuorellMainFrame, wxFrame)
    EVT_MENU(wxID_ABOUT, QuorellMainFrame::OnAbout)
    EVT_MENU(wxID_EXIT, QuorellMainFrame::OnExit)
    EVT_CLOSE(QuorellMainFrame::OnCloseWindow)
    EVT_UPDATE_UI(ID_COPY_BARCODE, QuorellMainFrame::OnUpdateBarcodeCommand)
    EVT_UPDATE_UI(ID_EXPORT_BARCODE, QuorellMainFrame::OnUpdateBarcodeCommand)
    EVT_UPDATE_UI(ID_PRINT_BARCODE, QuorellMainFrame::OnUpdateBarcodeCommand)
    EVT_MENU(ID_COPY_BARCODE, QuorellMainFrame::OnCopyBarcode)
    EVT_MENU(ID_EXPORT_BARCODE, QuorellMainFrame::OnExportBarcode)
    EVT_MENU(ID_PRINT_BARCODE, QuorellMainFrame::OnPrintBarcode)
    EVT_MENU(ID_GENERATE_PASSWORD, QuorellMainFrame::OnGeneratePassword)
    EVT_MENU(wxID_PREFERENCES, QuorellMainFrame::OnPreferences)
    EVT_MENU(ID_OPEN_WEBSITE, QuorellMainFrame::OnOpenWebsite)
    EVT_MENU(wxID_CUT, QuorellMainFrame::OnEditCommand)
    EVT_MENU(wxID_COPY, QuorellMainFrame::OnEditCommand)
    EVT_MENU(wxID_PASTE, QuorellMainFrame::OnEditCommand)
    EVT_MENU(wxID_SELECTALL, QuorellMainFrame::OnEditCommand)
    EVT_UPDATE_UI(wxID_CUT, QuorellMainFrame::OnUpdateEditCommand)
    EVT_UPDATE_UI(wxID_COPY, QuorellMainFrame::OnUpdateEditCommand)
    EVT_UPDATE_UI(wxID_PASTE, QuorellMainFrame::OnUpdateEditCommand)
    EVT_UPDATE_UI(wxID_SELECTALL, QuorellMainFrame::OnUpdateEditCommand)
wxEND_EVENT_TABLE()

QuorellMainFrame::QuorellMainFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
    CreateMenus();
    SetIcons(GetAppIcons());
    CreateTools();

    // This calls OnCreateStatusBar below. The override is already in effect, because the base
    // constructor has finished and this class's constructor is running.
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0);
    SetStatusText(wxString::FromUTF8(kCopyrightNotice), 0);

    // The frame owns the panel as its child and deletes it. As the only child besides the bars, it
    // is stretched by wxFrame to fill the client area, so no sizer or size handler is needed.
    m_panel = new MainPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxNO_BORDER);
    m_panel->SetFrame(this);

    SetMinSize(kMinimumSize);
}

bool QuorellMainFrame::Show(bool show) {
    // Under an X11 window manager the toolkit shows a new window only once
    // it knows the frame's size, and lays it out meanwhile at a stand-in size
    // of 2 x 1 pixels, which no menu or tool bar fits (GTK complains). The
    // window's own size stands in instead; the first configure corrects it.
    auto* widget = static_cast<GtkWidget*>(GetHandle());
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    if (show && !gtk_widget_get_realized(widget) && allocation.width == 1 &&
        allocation.height == 1) {
        GetSize(&allocation.width, &allocation.height);
        gtk_widget_set_allocation(widget, &allocation);
    }
    return wxFrame::Show(show);
}

// The toolkit's hook for supplying another bar class; CreateStatusBar attaches the returned bar to
// the frame, which owns it.
wxStatusBar* QuorellMainFrame::OnCreateStatusBar(int number, long style, wxWindowID id,
                                                 const wxString& name) {
    auto* bar = new DeferredStatusBar(this, id, style, name);
    bar->SetFieldsCount(number);
    return bar;
}

void QuorellMainFrame::CreateMenus() {
    auto* bar = new wxMenuBar;

    auto* file = new wxMenu;
    file->Append(ID_EXPORT_BARCODE, _("&Save Barcode to file...\tCtrl-S"),
                 _("Export the barcode to a PNG file"));
    file->Append(ID_PRINT_BARCODE, _("&Print Barcode...\tCtrl-P"),
                 _("Print the barcode to a printer"));
    file->AppendSeparator();
    file->Append(wxID_PREFERENCES, _("&Quorell Preferences..."));
    file->AppendSeparator();
    file->Append(wxID_EXIT, _("E&xit"));
    bar->Append(file, _("&File"));

    auto* edit = new wxMenu;
    edit->Append(wxID_CUT, _("Cu&t\tCtrl-X"));
    edit->Append(wxID_COPY, _("&Copy\tCtrl-C"));
    edit->Append(wxID_PASTE, _("&Paste\tCtrl-V"));
    edit->Append(wxID_SELECTALL, _("Select &All\tCtrl-A"));
    edit->AppendSeparator();
    edit->Append(ID_COPY_BARCODE, _("Copy &Barcode to Clipboard\tShift-Ctrl-C"));
    edit->AppendSeparator();
    edit->Append(ID_GENERATE_PASSWORD, _("&Generate a Random Password...\tCtrl-G"),
                 _("Open the password generation dialog"));
    bar->Append(edit, _("&Edit"));

    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, _("&About Quorell..."));
    help->Append(ID_OPEN_WEBSITE, _("Open Kestrovane &Website\tF1"));
    bar->Append(help, _("&Help"));

    SetMenuBar(bar);
}

void QuorellMainFrame::CreateTools() {
    wxToolBar* tools = CreateToolBar(wxTB_HORIZONTAL | wxNO_BORDER, wxID_ANY);
    tools->SetMargins(2, 2);
    tools->AddTool(ID_EXPORT_BARCODE, _("Export"), GetToolBundle(TOOL_PICTURE_EXPORT), wxNullBitmap,
                   wxITEM_NORMAL, _("Export barcode to file"), wxEmptyString);
    tools->AddTool(ID_PRINT_BARCODE, _("Print"), GetToolBundle(TOOL_PICTURE_PRINT), wxNullBitmap,
                   wxITEM_NORMAL, _("Print the current barcode"), wxEmptyString);
    tools->AddTool(ID_GENERATE_PASSWORD, _("Generate Password..."),
                   GetToolBundle(TOOL_PICTURE_GENERATE_PASSWORD), wxNullBitmap, wxITEM_NORMAL,
                   _("Generate a random strong password"), _("Generate a random strong password"));
    // Tools added before this call appear only once it has laid them out.
    tools->Realize();
}

void QuorellMainFrame::OnAbout(wxCommandEvent&) {
    wxAboutBox(MakeAboutInfo(), this);
}

void QuorellMainFrame::OnExit(wxCommandEvent&) {
    Close(true);
}

// Destroy() puts off deleting a top-level window until its pending events are handled, so it may
// be called from the window's own handler.
void QuorellMainFrame::OnCloseWindow(wxCloseEvent&) {
    // Nothing is ever unsaved: closing never asks and is never vetoed.
    Destroy();
}

void QuorellMainFrame::OnUpdateBarcodeCommand(wxUpdateUIEvent& event) {
    // The menus exist before the panel does, so a null panel counts as having no barcode.
    event.Enable(m_panel != nullptr && m_panel->IsBarcodeAvailable());
}

void QuorellMainFrame::OnCopyBarcode(wxCommandEvent& event) {
    m_panel->CopyBarcodeToClipboard(event);
}

void QuorellMainFrame::OnExportBarcode(wxCommandEvent& event) {
    m_panel->ExportBarcode(event);
}

void QuorellMainFrame::OnPrintBarcode(wxCommandEvent& event) {
    m_panel->PrintBarcode(event);
}

void QuorellMainFrame::OnGeneratePassword(wxCommandEvent& event) {
    m_panel->OnGeneratePassword(event);
}

void QuorellMainFrame::OnPreferences(wxCommandEvent&) {
    // The dialog saves its own settings on OK. Nothing is refreshed here: each
    // reader takes the new values at its next read.
    PreferencesDialog dialog(this, wxID_ANY, _("Quorell Preferences"), wxDefaultPosition,
                             wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    dialog.Centre(wxBOTH);
    dialog.ShowModal();
}

void QuorellMainFrame::OnOpenWebsite(wxCommandEvent&) {
    wxLaunchDefaultBrowser(MakerWebSite());
}

wxTextCtrl* QuorellMainFrame::FocusedTextField() const {
    // Menu commands come to the frame, not to the field that has the focus.
    auto* field = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
    // A field in another top-level window, such as a dialog, is not this frame's to edit. Null is
    // also the answer when the focus is on something other than a text field.
    return field != nullptr && wxGetTopLevelParent(field) == this ? field : nullptr;
}

// The one rule behind both edit handlers. For a masked field holding text, Cut and Copy are
// refused, while Select All is allowed and Paste depends on the field and the clipboard.
bool QuorellMainFrame::CanEdit(const wxTextCtrl& field, int id) {
    // A masked field never gives its text away, not even by the menu.
    const bool masked = field.HasFlag(wxTE_PASSWORD);
    switch (id) {
        case wxID_CUT:
            return !masked && field.CanCut();
        case wxID_COPY:
            return !masked && field.CanCopy();
        case wxID_PASTE:
            return field.CanPaste();
        case wxID_SELECTALL:
            return !field.IsEmpty();
        default:
            return false;
    }
}

// With no text field focused, all four edit items are greyed out.
void QuorellMainFrame::OnUpdateEditCommand(wxUpdateUIEvent& event) {
    const wxTextCtrl* field = FocusedTextField();
    event.Enable(field != nullptr && CanEdit(*field, event.GetId()));
}

void QuorellMainFrame::OnEditCommand(wxCommandEvent& event) {
    wxTextCtrl* field = FocusedTextField();
    // Accelerators arrive without an update first: check again.
    if (field == nullptr || !CanEdit(*field, event.GetId())) {
        return;
    }
    // The revealed password's copy and cut come back to the panel as the
    // field's copy events, which make them secret offers.
    switch (event.GetId()) {
        case wxID_CUT:
            field->Cut();
            break;
        case wxID_COPY:
            field->Copy();
            break;
        case wxID_PASTE:
            field->Paste();
            break;
        case wxID_SELECTALL:
            field->SelectAll();
            break;
    }
}
