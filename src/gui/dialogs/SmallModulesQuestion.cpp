/*
 * Turns a shortfall into a modal warning that sets the module size against the minimum, and the
 * answer into a bool. An enoughSide of 25 reads as 2.5 inches.
 */
#include "gui/dialogs/SmallModulesQuestion.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

bool AskToPrintSmallModules(wxWindow* parent, const PrintedModules::Shortfall& shortfall) {
    // wxNO_DEFAULT puts Enter on the Cancel button, so printing takes a deliberate choice.
    wxMessageDialog question(
        parent,
        wxString::Format(
            _("The printed modules would be %s across, smaller than %s: a scanner "
              "may not read them."),
            wxString::FromUTF8(PrintedModules::Format(shortfall.moduleMm)),
            wxString::FromUTF8(PrintedModules::Format(PrintedModules::kMinimumMillimetres))),
        _("Print Barcode"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE);
    // The print size is in tenths of an inch.
    question.SetExtendedMessage(
        wxString::Format(_("A printed barcode size of %0.1f inches or more would do; it is set in "
                           "the preferences."),
                         shortfall.enoughSide / 10.0));
    // Only the captions change; the print button still returns wxID_YES.
    question.SetYesNoLabels(_("&Print Anyway"), _("&Cancel"));
    return question.ShowModal() == wxID_YES;
}
