// Keys the machine-wide file locks ("!Name=value"), as the preferences show
// them: the control holds the locked value, cannot be changed and says why,
// and a screen reader hears it as not enabled.
#include <string>

#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/dialogs/PreferencesDialog.h"
#include "gui/dialogs/PreferencesDialogLayout.h"
#include "support/ExpectDialog.h"

namespace {

using testsupport::ExpectDialog;
using testsupport::WriteFile;

// One machine-wide line and the id of the control it must lock.
struct LockedCase {
    const char* name;
    const char* line;  // under [Preferences] of the machine-wide file
    int control;
};

// Each locked value differs from the one the test puts in the user's file, for example a print
// size of 20 against 30, so the two files disagree on the key in question.
const LockedCase kLockedCases[] = {
    {"PrintSize", "!PrintSize=20", ID_PRINT_SIZE_SLIDER},
    {"Margin", "!PrintBarcodeMarginDots=4", ID_MARGIN_DOTS},
    {"Uppercase", "!UseUppercase=1", ID_USE_UPPERCASE},
    {"Punctuation", "!UsePunctuation=0", ID_USE_PUNCTUATION},
    {"Excluded", "!CharactersExcludedFromPasswordGeneration=lI1O0", ID_EXCLUDED_CHARACTERS},
    {"ClearSeconds", "!ClearClipboardSeconds=30", ID_CLEAR_CLIPBOARD_SECONDS},
};

// The whole list is checked in each case: the locked control must be disabled and the other seven
// enabled. Lowercase and numbers are here although no case locks them.
const int kEditable[] = {
    ID_PRINT_SIZE_SLIDER, ID_MARGIN_DOTS,     ID_USE_UPPERCASE,       ID_USE_LOWERCASE,
    ID_USE_NUMBERS,       ID_USE_PUNCTUATION, ID_EXCLUDED_CHARACTERS, ID_CLEAR_CLIPBOARD_SECONDS};

// Asks the accessibility object rather than wxWidgets, so the answer is what assistive tools are
// given.
bool HasState(wxWindow* control, AtkStateType state) {
    AtkObject* accessible =
        gtk_widget_get_accessible(static_cast<GtkWidget*>(control->GetHandle()));
    AtkStateSet* states = atk_object_ref_state_set(accessible);
    const bool has = atk_state_set_contains_state(states, state) != FALSE;
    // atk_object_ref_state_set hands over a reference, which has to be released here; the
    // accessible object itself stays owned by the widget.
    g_object_unref(states);
    return has;
}

std::string DescriptionOf(wxWindow* control) {
    AtkObject* accessible =
        gtk_widget_get_accessible(static_cast<GtkWidget*>(control->GetHandle()));
    const char* text = atk_object_get_description(accessible);
    // ATK gives null when no description is set, and a std::string must not be built from null.
    return text != nullptr ? text : "";
}

// GuiTest is already a gtest fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class LockedSettings : public guitest::GuiTest, public testing::WithParamInterface<LockedCase> {};

TEST_P(LockedSettings, ShowAsLockedAndOthersStayEditable) {
    // Both files are in place before the store is installed and the frame opened, so the
    // preferences start from the two conflicting values.
    WriteFile(SystemFile(), std::string("[Preferences]\n") + GetParam().line + "\n");
    WriteFile(UserFile(),
              "[Preferences]\nPrintSize=30\nPrintBarcodeMarginDots=6\nUseUppercase=0\n"
              "UsePunctuation=1\nCharactersExcludedFromPasswordGeneration=x\n"
              "ClearClipboardSeconds=45\n");
    InstallStore();
    const std::string expected =
        "Locked for every user by " + SystemFile() + ": it cannot be changed here.";
    OpenFrame();
    // The dialog is modal, so the checks run in a callback that stands in for the user while the
    // command is still executing.
    wxTEST_DIALOG(Command(wxID_PREFERENCES),
                  ExpectDialog<PreferencesDialog>([&](PreferencesDialog* d) {
                      for (const int id : kEditable) {
                          SCOPED_TRACE(id);
                          wxWindow* control = d->FindWindow(id);
                          // Exactly one id of the list matches the case's control, so this flag
                          // decides what the three state checks expect.
                          const bool locked = id == GetParam().control;
                          EXPECT_EQ(control->IsEnabled(), !locked);
                          // ATK keeps "sensitive" and "enabled" as separate states, so both are
                          // compared with what wxWidgets reports.
                          EXPECT_EQ(HasState(control, ATK_STATE_SENSITIVE), !locked);
                          EXPECT_EQ(HasState(control, ATK_STATE_ENABLED), !locked);
                          if (locked) {
                              // Checked apart from the text, because GetToolTipText gives an empty
                              // string when there is no tooltip.
                              EXPECT_NE(control->GetToolTip(), nullptr);
                              EXPECT_EQ(control->GetToolTipText().utf8_string(), expected);
                              EXPECT_EQ(DescriptionOf(control), expected);
                          }
                      }
                      // The character kinds' rule enables the boxes again
                      // when two are ticked; a locked one stays as it is.
                      auto* lower = wxStaticCast(d->FindWindow(ID_USE_LOWERCASE), wxCheckBox);
                      // SetValue sends no event in wxWidgets, so a click follows each change to
                      // bring the dialog's own handling into play.
                      lower->SetValue(false);
                      guitest::Click(lower);
                      lower->SetValue(true);
                      guitest::Click(lower);
                      // Repeated after the clicks, since that is the moment a general re-enabling
                      // could have unlocked the control.
                      EXPECT_EQ(d->FindWindow(GetParam().control)->IsEnabled(), false);
                      // Ends the dialog as cancelled, so the test does not go through OK.
                      return wxID_CANCEL;
                  }));
}

INSTANTIATE_TEST_SUITE_P(EachControl, LockedSettings, testing::ValuesIn(kLockedCases),
                         [](const testing::TestParamInfo<LockedCase>& info) {
                             return info.param.name;
                         });

}  // namespace
