#include "gui/dialogs/PasswordGenerationDialogLayout.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/widgets/SizerLayout.h"

namespace {

constexpr int kBorder = 5;

}  // namespace

wxSizer* PasswordGenerationDialogLayout(wxWindow* parent, bool callFit, bool setSizer) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    // Row 1: the length, as a slider and as text kept in step with it. The
    // range is the constructor's business.
    auto* lengthRow = new wxBoxSizer(wxHORIZONTAL);
    lengthRow->Add(new wxStaticText(parent, ID_PWGEN_LABEL, _("Password &Length:")), 0,
                   wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    lengthRow->Add(new wxSlider(parent, ID_PW_LENGTH_SLIDER, 0, 0, 100, wxDefaultPosition,
                                wxDefaultSize, wxSL_HORIZONTAL),
                   1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    lengthRow->Add(
        new wxTextCtrl(parent, ID_PW_LENGTH_TEXT, wxEmptyString, wxDefaultPosition, wxSize(80, -1)),
        0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    top->Add(lengthRow, 0, wxEXPAND | wxALL, kBorder);

    // Row 2: whether the finished password also goes to the clipboard.
    auto* copyRow = new wxBoxSizer(wxHORIZONTAL);
    copyRow->Add(new wxCheckBox(parent, ID_COPY_TO_CLIPBOARD, _("Copy to clipboard when finished"),
                                wxDefaultPosition, wxDefaultSize, wxCHK_2STATE),
                 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    top->Add(copyRow, 0, wxEXPAND | wxALL, kBorder);

    // Row 3: the standard buttons, in the platform's order.
    AddOkCancelRow(parent, top, kBorder);

    return FinishLayout(parent, top, callFit, setSizer);
}
