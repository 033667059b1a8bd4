/*
 * Builds the preferences dialog's controls on a given parent: three titled boxes for printing,
 * password generation and the clipboard, then the OK and Cancel row. The controls start with
 * placeholder values, and the dialog later finds them by identifier to fill them in and read them.
 * Nothing here loads, stores or reacts to anything. wxWidgets owns the results: a parent window
 * destroys its controls, and a sizer destroys the sizers added to it.
 */
#include "gui/dialogs/PreferencesDialogLayout.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/settings/Setting.h"
#include "gui/widgets/SizerLayout.h"

namespace {

constexpr int kBorder = 5;

}  // namespace

wxSizer* PreferencesDialogLayout(wxWindow* parent, bool callFit, bool setSizer) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    // Printing: the printed size, then one sentence made of labels and the
    // two counts ("Use N pixels per barcode "dot," with a M "dot" margin."),
    // then why the first count is not offered.
    auto* printing = new wxStaticBoxSizer(wxVERTICAL, parent, _("Printing"));
    // Parent of the group's controls, as wxWidgets advises for a static box sizer.
    wxWindow* printBox = printing->GetStaticBox();

    auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
    sizeRow->Add(new wxStaticText(printBox, ID_PREFS_LABEL, _("Printed Barcode Size:")), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // Proportion 1 gives the slider the row's spare width, while the label keeps its natural size.
    // The fallback is only a start value until the dialog sets the stored one.
    sizeRow->Add(new wxSlider(printBox, ID_PRINT_SIZE_SLIDER, Setting::kPrintSize.fallback,
                              Setting::kPrintSize.min, Setting::kPrintSize.max, wxDefaultPosition,
                              wxSize(100, -1), wxSL_HORIZONTAL),
                 1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    printing->Add(sizeRow, 0, wxEXPAND, 0);

    // The label text doubles as the format that PreferencesDialog reads back and fills in when
    // sizes are in inches, so a translation has to keep both %0.1f placeholders.
    printing->Add(
        new wxStaticText(printBox, ID_PRINT_SIZE_LABEL, _("%0.1f inches by %0.1f inches")), 0,
        wxALIGN_RIGHT | wxALL, kBorder);

    auto* dotRow = new wxBoxSizer(wxHORIZONTAL);
    dotRow->Add(new wxStaticText(printBox, ID_PREFS_LABEL, _("Use ")), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // No wxSP_ARROW_KEYS: the arrow keys move between controls.
    auto* pixels = new wxSpinCtrl(printBox, ID_PIXELS_PER_DOT, "1", wxDefaultPosition,
                                  wxDefaultSize, 0, Setting::kPrintPixelsPerBarcodeDot.min,
                                  Setting::kPrintPixelsPerBarcodeDot.max, 1);
    // The page is drawn as shapes on the printer's own grid: the stored
    // count is shown, and kept, but changes nothing.
    const wxString unused =
        _("Printed barcodes are drawn as shapes at the printer's resolution, so "
          "the pixels per dot change nothing on paper.");
    // A disabled spin box keeps its value, so the dialog sees no change in it on OK and leaves the
    // stored count alone.
    pixels->Disable();
    pixels->SetToolTip(unused);
    dotRow->Add(pixels, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, kBorder);
    // PreferencesDialog puts "pixel" or "pixels" in place of %s, so the placeholder has to survive
    // translation.
    dotRow->Add(new wxStaticText(printBox, ID_DOT_LABEL, _("%s per barcode \"dot,\" with a ")), 0,
                wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, kBorder);
    dotRow->Add(new wxSpinCtrl(printBox, ID_MARGIN_DOTS, "1", wxDefaultPosition, wxDefaultSize, 0,
                               Setting::kPrintBarcodeMarginDots.min,
                               Setting::kPrintBarcodeMarginDots.max, 1),
                0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, kBorder);
    dotRow->Add(new wxStaticText(printBox, ID_PREFS_LABEL, _("\"dot\" margin.")), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    printing->Add(dotRow, 0, wxEXPAND | wxALL, kBorder);
    auto* note = new wxStaticText(printBox, ID_PREFS_LABEL, unused);
    // Unwrapped, this long text would stretch the whole dialog to its width. The limit of 500 is
    // in device-independent pixels, which FromDIP scales to the parent's display.
    note->Wrap(parent->FromDIP(500));
    printing->Add(note, 0, wxALL, kBorder);

    top->Add(printing, 0, wxEXPAND | wxALL, kBorder);

    // Password generation: the character classes and the excluded characters.
    auto* generation = new wxStaticBoxSizer(wxVERTICAL, parent, _("Password Generation"));
    wxWindow* generationBox = generation->GetStaticBox();

    auto* classRow = new wxBoxSizer(wxHORIZONTAL);
    // The four boxes start unticked, a state the dialog's constructor replaces from the settings.
    classRow->Add(new wxCheckBox(generationBox, ID_USE_UPPERCASE, _("Uppercase Letters")), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    classRow->Add(new wxCheckBox(generationBox, ID_USE_LOWERCASE, _("Lowercase Letters")), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    classRow->Add(new wxCheckBox(generationBox, ID_USE_NUMBERS, _("Numbers")), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    classRow->Add(new wxCheckBox(generationBox, ID_USE_PUNCTUATION, _("Punctuation")), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    generation->Add(classRow, 0, wxEXPAND | wxALL, kBorder);

    auto* excludeRow = new wxBoxSizer(wxHORIZONTAL);
    excludeRow->Add(
        new wxStaticText(generationBox, ID_PREFS_LABEL, _("Exclude the following characters:")), 0,
        wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // The width of 80 is only the starting minimum; proportion 1 lets the field take the rest of
    // the row.
    excludeRow->Add(new wxTextCtrl(generationBox, ID_EXCLUDED_CHARACTERS, wxEmptyString,
                                   wxDefaultPosition, wxSize(80, -1)),
                    1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    generation->Add(excludeRow, 0, wxEXPAND | wxALL, kBorder);

    top->Add(generation, 0, wxEXPAND | wxALL, kBorder);

    // Clipboard: one sentence around the delay ("Clear the clipboard after N seconds").
    auto* clipboard = new wxStaticBoxSizer(wxVERTICAL, parent, _("Clipboard"));
    wxWindow* clipboardBox = clipboard->GetStaticBox();

    auto* clearRow = new wxBoxSizer(wxHORIZONTAL);
    clearRow->Add(new wxStaticText(clipboardBox, ID_PREFS_LABEL, _("Clear the clipboard after")), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // The range comes from the setting, so the control holds the delay within the same bounds; the
    // starting 0 gives way to the stored delay.
    auto* clearSeconds = new wxSpinCtrl(
        clipboardBox, ID_CLEAR_CLIPBOARD_SECONDS, "0", wxDefaultPosition, wxDefaultSize, 0,
        Setting::kClearClipboardSeconds.min, Setting::kClearClipboardSeconds.max, 0);
    clearSeconds->SetToolTip(_("0: never clear"));
    clearRow->Add(clearSeconds, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, kBorder);
    clearRow->Add(new wxStaticText(clipboardBox, ID_PREFS_LABEL, _("seconds")), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    clipboard->Add(clearRow, 0, wxEXPAND | wxALL, kBorder);

    top->Add(clipboard, 0, wxEXPAND | wxALL, kBorder);

    AddOkCancelRow(parent, top, kBorder);

    // PreferencesDialog asks for both steps: its UpdateLabels calls GetSizer and needs the sizer
    // to be set.
    return FinishLayout(parent, top, callFit, setSizer);
}
