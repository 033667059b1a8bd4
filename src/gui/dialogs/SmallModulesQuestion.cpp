/*
 * Puts up a modal warning that the printed modules would be too small, and reports whether the
 * user still wants to print; the module size, the minimum and the sufficient print size come from
 * the caller's shortfall and PrintedModules.
 */
#include "gui/dialogs/SmallModulesQuestion.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "gui/dialogs/SizeUnits.h"

bool AskToPrintSmallModules(wxWindow* parent, const PrintedModules::Shortfall& shortfall) {
    wxMessageDialog question(
        parent,
        wxString::Format(
            _("The printed modules would be %s across, smaller than %s: a scanner "
              "may not read them."),
            wxString::FromUTF8(PrintedModules::Format(shortfall.moduleMm)),
            wxString::FromUTF8(PrintedModules::Format(PrintedModules::kMinimumMillimetres))),
        _("Print Barcode"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE);
    // The print size is in tenths of an inch, shown in the locale's unit.
    question.SetExtendedMessage(wxString::Format(
        SizesInMillimetres()
            ? _("A printed barcode size of %0.1f mm or more would do; it is set in the "
                "preferences.")
            : _("A printed barcode size of %0.1f inches or more would do; it is set in the "
                "preferences."),
        ShownSize(shortfall.enoughSide)));
    // The second button reads Cancel but is still the No button, and wxNO_DEFAULT makes it the
    // default.
    question.SetYesNoLabels(_("&Print Anyway"), _("&Cancel"));
    // Any result other than wxID_YES counts as a refusal.
    return question.ShowModal() == wxID_YES;
}
