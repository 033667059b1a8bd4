/*
 * Builds the closing parts of a dialog's layout: the standard button row and the sizer's
 * attachment to its window.
 */
#include "gui/widgets/SizerLayout.h"

#include <wx/button.h>
#include <wx/sizer.h>

void AddOkCancelRow(wxWindow* parent, wxSizer* top, int border) {
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(parent, wxID_OK);
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(parent, wxID_CANCEL));
    // Arranges the buttons added so far, so it comes after both.
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, border);
}

wxSizer* FinishLayout(wxWindow* parent, wxSizer* top, bool callFit, bool setSizer) {
    if (setSizer) {
        parent->SetSizer(top);
        // Fitting needs the sizer attached, so `callFit` has no effect without `setSizer`.
        if (callFit) {
            top->SetSizeHints(parent);
        }
    }
    return top;
}
