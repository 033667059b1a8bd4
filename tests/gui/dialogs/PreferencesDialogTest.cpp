/*
 * Exercises the preferences dialog: the values it opens with, the labels and check boxes that
 * react to input, and what OK and Cancel leave in the settings. Tests of the open window call
 * OpenDialog() and reach the controls through the fixture's getters. Tests of closing build their
 * own dialog and pass it to RunModal, so they look up its controls themselves. Stored values are
 * written before a dialog is built. OnDisk() shows what was flushed to the file, while Store()
 * also shows writes that are still in memory.
 */
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "DialogTestSupport.h"
#include "core/settings/Setting.h"
#include "gui/dialogs/PreferencesDialog.h"
#include "gui/dialogs/PreferencesDialogLayout.h"

namespace {

using dialogtest::Click;
using dialogtest::DialogTest;
using dialogtest::Drag;
using dialogtest::RunModal;
using dialogtest::Spin;

// The order fixes the positions in the string from Classes(), and the array also supplies the
// parameters of LastClass.
const int kClassIds[] = {ID_USE_UPPERCASE, ID_USE_LOWERCASE, ID_USE_NUMBERS, ID_USE_PUNCTUATION};

class PreferencesDialogTest : public DialogTest {
protected:
    // May be called again within a test: the new dialog is built first, then the assignment
    // destroys the old one. Control pointers taken from the old dialog are invalid after that.
    void OpenDialog() {
        m_dialog = std::make_unique<PreferencesDialog>(nullptr, wxID_ANY, "Quorell Preferences");
        m_dialog->Show();
    }

    PreferencesDialog& Dialog() { return *m_dialog; }
    template <class T>
    T* Get(int id) {
        // Looks the control up on each call, so the getters below follow a reopened dialog.
        // OpenDialog() must have run before, as m_dialog is null until then.
        return wxStaticCast(m_dialog->FindWindow(id), T);
    }
    wxSlider* SizeSlider() { return Get<wxSlider>(ID_PRINT_SIZE_SLIDER); }
    wxSpinCtrl* Pixels() { return Get<wxSpinCtrl>(ID_PIXELS_PER_DOT); }
    wxSpinCtrl* Margin() { return Get<wxSpinCtrl>(ID_MARGIN_DOTS); }
    wxCheckBox* Class(int id) { return Get<wxCheckBox>(id); }
    wxTextCtrl* Excluded() { return Get<wxTextCtrl>(ID_EXCLUDED_CHARACTERS); }
    wxSpinCtrl* ClearSeconds() { return Get<wxSpinCtrl>(ID_CLEAR_CLIPBOARD_SECONDS); }
    std::string SizeLabel() {
        return Get<wxStaticText>(ID_PRINT_SIZE_LABEL)->GetLabel().utf8_string();
    }
    std::string DotLabel() { return Get<wxStaticText>(ID_DOT_LABEL)->GetLabel().utf8_string(); }

    /// "T" ticked, "t" unticked; "-" when disabled. In the order upper, lower, numbers,
    /// punctuation.
    std::string Classes() {
        // With only the numbers ticked and that box disabled, the result is "t t T- t ". Each
        // entry ends in a space, the last one too, so expected strings need the trailing space.
        std::string s;
        for (int id : kClassIds) {
            s += Class(id)->GetValue() ? 'T' : 't';
            s += Class(id)->IsEnabled() ? "" : "-";
            s += ' ';
        }
        return s;
    }

private:
    // Destroyed with the fixture object, which is after TearDown, so the global store is already
    // gone by then.
    std::unique_ptr<PreferencesDialog> m_dialog;
};

// ---------------------------------------------------------------------------
// State on open.

TEST_F(PreferencesDialogTest, EmptyStoreShowsTheDefaults) {
    OpenDialog();
    EXPECT_EQ(Dialog().GetTitle(), "Quorell Preferences");
    EXPECT_EQ(SizeSlider()->GetValue(), 10);
    EXPECT_EQ(SizeSlider()->GetMin(), 5);
    EXPECT_EQ(SizeSlider()->GetMax(), 80);
    // The slider counts tenths of an inch: 10 reads as 1.0, and its range from 5 to 80 stands for
    // 0.5 to 8.0 inches.
    EXPECT_EQ(SizeLabel(), "1.0 inches by 1.0 inches");
    EXPECT_EQ(Pixels()->GetValue(), 64);
    EXPECT_EQ(DotLabel(), "pixels per barcode \"dot,\" with a ");
    EXPECT_EQ(Margin()->GetValue(), 8);
    EXPECT_EQ(Classes(), "T T T T ");
    EXPECT_EQ(Excluded()->GetValue(), "");
    EXPECT_EQ(ClearSeconds()->GetValue(), 60);
    EXPECT_EQ(ClearSeconds()->GetMin(), 0);
    EXPECT_EQ(ClearSeconds()->GetMax(), 3600);
}

TEST_F(PreferencesDialogTest, ShowsStoredValues) {
    Store().Write(Setting::kPrintSize.key, 25);
    // One is the value that switches the label below to the singular "pixel".
    Store().Write(Setting::kPrintPixelsPerBarcodeDot.key, 1);
    Store().Write(Setting::kPrintBarcodeMarginDots.key, 3);
    // Off and on alternate, so two neighbouring classes mixed up while loading would show, which
    // four equal values would hide.
    Store().Write(Setting::kUseUppercase.key, false);
    Store().Write(Setting::kUseLowercase.key, true);
    Store().Write(Setting::kUseNumbers.key, false);
    Store().Write(Setting::kUsePunctuation.key, true);
    Store().Write(Setting::kCharactersExcludedFromPasswordGeneration.key, "0Ol1|");
    Store().Write(Setting::kClearClipboardSeconds.key, 15);
    OpenDialog();
    EXPECT_EQ(SizeSlider()->GetValue(), 25);
    EXPECT_EQ(SizeLabel(), "2.5 inches by 2.5 inches");
    EXPECT_EQ(Pixels()->GetValue(), 1);
    EXPECT_EQ(DotLabel(), "pixel per barcode \"dot,\" with a ");
    EXPECT_EQ(Margin()->GetValue(), 3);
    EXPECT_EQ(Classes(), "t T t T ");
    EXPECT_EQ(Excluded()->GetValue(), "0Ol1|");
    EXPECT_EQ(ClearSeconds()->GetValue(), 15);
}

TEST_F(PreferencesDialogTest, PixelsPerDotIsShownButNotOfferedAndSaysWhy) {
    // Any valid value other than the default of 64 would do; it proves that the disabled control
    // still gets the stored number.
    Store().Write(Setting::kPrintPixelsPerBarcodeDot.key, 17);
    OpenDialog();
    // The stored value is still read and shown...
    EXPECT_EQ(Pixels()->GetValue(), 17);
    // ...but printing draws shapes, so the count is not offered; the margin is.
    EXPECT_FALSE(Pixels()->IsEnabled());
    EXPECT_TRUE(Margin()->IsEnabled());
    const wxString why =
        "Printed barcodes are drawn as shapes at the printer's resolution, so the pixels per dot "
        "change nothing on paper.";
    EXPECT_EQ(Pixels()->GetToolTipText(), why);
    bool shown = false;
    // The explanation is searched for among all siblings of the spin control, by its text. The
    // pointer cast yields null for children that are not static texts, and those are skipped.
    for (const wxWindow* child : Pixels()->GetParent()->GetChildren()) {
        const auto* label = dynamic_cast<const wxStaticText*>(child);
        if (label != nullptr && label->IsShownOnScreen()) {
            // Wrapped to fit the dialog: compared without its line breaks.
            wxString text = label->GetLabel();
            text.Replace("\n", " ");
            // Once a match is found it sticks, whatever labels follow.
            shown = shown || text == why;
        }
    }
    EXPECT_TRUE(shown);
}

TEST_F(PreferencesDialogTest, StoredClearDelayOutsideTheRangeShowsTheDefault) {
    // A hand-edited value never switches clearing off; the bounds are kept.
    const struct {
        const char* stored;
        int shown;
    } cases[] = {{"-1", 60}, {"0", 0},     {"3600", 3600},         {"3601", 60},
                 {"1", 1},   {"junk", 60}, {"99999999999999", 60}, {"", 60}};
    for (const auto& c : cases) {
        // Stored as text, because entries such as "junk" could not be written as numbers.
        Store().Write(Setting::kClearClipboardSeconds.key, wxString(c.stored));
        // Each round needs a new dialog, since the case is about the value read on opening.
        OpenDialog();
        EXPECT_EQ(ClearSeconds()->GetValue(), c.shown) << "stored " << c.stored;
    }
}

TEST_F(PreferencesDialogTest, StoredValuesOutsideTheRangesShowTheNearestBound) {
    // These settings are clamped, unlike the clear delay: 200 becomes 80, 0 pixels become 1 and a
    // margin of 99 becomes 16.
    Store().Write(Setting::kPrintSize.key, 200);
    Store().Write(Setting::kPrintPixelsPerBarcodeDot.key, 0);
    Store().Write(Setting::kPrintBarcodeMarginDots.key, 99);
    OpenDialog();
    EXPECT_EQ(SizeSlider()->GetValue(), 80);
    EXPECT_EQ(SizeLabel(), "8.0 inches by 8.0 inches");
    EXPECT_EQ(Pixels()->GetValue(), 1);
    EXPECT_EQ(Margin()->GetValue(), 16);
}

TEST_F(PreferencesDialogTest, StoredSingleClassIsDisabledAtOnce) {
    Store().Write(Setting::kUseUppercase.key, false);
    Store().Write(Setting::kUseLowercase.key, false);
    Store().Write(Setting::kUseNumbers.key, true);
    Store().Write(Setting::kUsePunctuation.key, false);
    OpenDialog();
    // No box was clicked, so the rule about the last ticked class must already be applied while
    // the dialog opens.
    EXPECT_EQ(Classes(), "t t T- t ");
}

TEST_F(PreferencesDialogTest, StoredNoClassLeavesEveryBoxEnabled) {
    // With nothing ticked there is no last class to protect. Disabling boxes in this state would
    // leave the user no way to tick one.
    for (const char* key : {Setting::kUseUppercase.key, Setting::kUseLowercase.key,
                            Setting::kUseNumbers.key, Setting::kUsePunctuation.key}) {
        Store().Write(key, false);
    }
    OpenDialog();
    EXPECT_EQ(Classes(), "t t t t ");
    // The first tick makes this box the only ticked one, so it is disabled at once.
    Click(Class(ID_USE_PUNCTUATION));
    EXPECT_EQ(Classes(), "t t t T- ");
}

// ---------------------------------------------------------------------------
// Labels.

TEST_F(PreferencesDialogTest, SizeLabelFollowsTheSlider) {
    OpenDialog();
    // Covers both ends of the range and values with a fraction, such as 33, which must read 3.3
    // and not be rounded to whole inches.
    const struct {
        int value;
        const char* label;
    } cases[] = {{5, "0.5 inches by 0.5 inches"},
                 {80, "8.0 inches by 8.0 inches"},
                 {25, "2.5 inches by 2.5 inches"},
                 {33, "3.3 inches by 3.3 inches"}};
    for (const auto& c : cases) {
        Drag(SizeSlider(), c.value);
        EXPECT_EQ(SizeLabel(), c.label) << c.value;
    }
}

TEST_F(PreferencesDialogTest, DotLabelReadsPixelOnlyForOne) {
    OpenDialog();
    // Returns to 1 at the end, so the label has to change from plural back to singular, not just
    // once from singular to plural.
    const struct {
        int value;
        const char* label;
    } cases[] = {{1, "pixel per barcode \"dot,\" with a "},
                 {2, "pixels per barcode \"dot,\" with a "},
                 {255, "pixels per barcode \"dot,\" with a "},
                 {1, "pixel per barcode \"dot,\" with a "}};
    for (const auto& c : cases) {
        // Spin does not look at IsEnabled, so it can drive this control although the dialog keeps
        // it disabled.
        Spin(Pixels(), c.value);
        EXPECT_EQ(DotLabel(), c.label) << c.value;
    }
    // The margin enters neither label.
    Spin(Margin(), 16);
    // Still the label for 1 pixel from the last round, and the size label still shows the default
    // of 10 tenths.
    EXPECT_EQ(DotLabel(), "pixel per barcode \"dot,\" with a ");
    EXPECT_EQ(SizeLabel(), "1.0 inches by 1.0 inches");
}

// ---------------------------------------------------------------------------
// At least one character class stays ticked.

class LastClass : public PreferencesDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(LastClass, CannotBeUntickedUntilAnotherIsTicked) {
    // The class that stays ticked while the other three are unticked; each class takes this part
    // in one run.
    const int survivor = GetParam();
    OpenDialog();
    // All four boxes start ticked. The three clicks each find an enabled box, as the dialog may
    // disable one only when it is the last ticked.
    for (int id : kClassIds) {
        if (id != survivor) {
            Click(Class(id));
        }
    }
    EXPECT_TRUE(Class(survivor)->GetValue());
    EXPECT_FALSE(Class(survivor)->IsEnabled());
    Click(Class(survivor));  // a disabled box ignores the click
    EXPECT_TRUE(Class(survivor)->GetValue());

    // Any class but the survivor will do: uppercase, or lowercase when uppercase itself is the
    // survivor.
    const int other = survivor == ID_USE_UPPERCASE ? ID_USE_LOWERCASE : ID_USE_UPPERCASE;
    Click(Class(other));
    for (int id : kClassIds) {
        EXPECT_TRUE(Class(id)->IsEnabled()) << id;
    }
    // Two boxes are ticked now, so this click takes effect and the roles swap: the other box
    // becomes the last one and is disabled.
    Click(Class(survivor));
    EXPECT_FALSE(Class(survivor)->GetValue());
    EXPECT_FALSE(Class(other)->IsEnabled());
}

// The explicit return type turns the literals into std::string. The default branch stands for
// punctuation, the one id in kClassIds without its own case.
INSTANTIATE_TEST_SUITE_P(EachClass, LastClass, ::testing::ValuesIn(kClassIds),
                         [](const ::testing::TestParamInfo<int>& info) -> std::string {
                             switch (info.param) {
                                 case ID_USE_UPPERCASE:
                                     return "Uppercase";
                                 case ID_USE_LOWERCASE:
                                     return "Lowercase";
                                 case ID_USE_NUMBERS:
                                     return "Numbers";
                                 default:
                                     return "Punctuation";
                             }
                         });

// ---------------------------------------------------------------------------
// OK writes every key and flushes; Cancel writes nothing.

TEST_F(PreferencesDialogTest, OkWritesTheChangedKeysAndFlushes) {
    // A key the dialog has no control for, flushed beforehand so that the file check at the end
    // can tell whether OK disturbed it.
    Store().Write(Setting::kPrintBarcodeDpi.key, 300);
    Store().Flush();
    // Built here and not through OpenDialog(), because RunModal shows it modally itself; the
    // fixture's getters would look into m_dialog, which is null in this test.
    auto dialog = std::make_unique<PreferencesDialog>(nullptr, wxID_ANY, "Quorell Preferences");
    const int rc = RunModal(*dialog, [&] {
        auto get = [&](int id) { return dialog->FindWindow(id); };
        Drag(wxStaticCast(get(ID_PRINT_SIZE_SLIDER), wxSlider), 25);
        Spin(wxStaticCast(get(ID_PIXELS_PER_DOT), wxSpinCtrl), 32);
        Spin(wxStaticCast(get(ID_MARGIN_DOTS), wxSpinCtrl), 4);
        // Uppercase and punctuation go from on to off. wxConfig stores a bool as a number, so the
        // file must then hold "0".
        Click(wxStaticCast(get(ID_USE_UPPERCASE), wxCheckBox));
        Click(wxStaticCast(get(ID_USE_PUNCTUATION), wxCheckBox));
        wxStaticCast(get(ID_EXCLUDED_CHARACTERS), wxTextCtrl)->SetValue("0Ol1");
        Spin(wxStaticCast(get(ID_CLEAR_CLIPBOARD_SECONDS), wxSpinCtrl), 0);
        Click(get(wxID_OK));
    });
    EXPECT_EQ(rc, wxID_OK);
    // Read from the file itself: it holds the values only after a flush.
    EXPECT_EQ(OnDisk(Setting::kPrintSize.key), "25");
    EXPECT_EQ(OnDisk(Setting::kPrintPixelsPerBarcodeDot.key), "32");
    EXPECT_EQ(OnDisk(Setting::kPrintBarcodeMarginDots.key), "4");
    EXPECT_EQ(OnDisk(Setting::kUseUppercase.key), "0");
    EXPECT_EQ(OnDisk(Setting::kUsePunctuation.key), "0");
    // Left as shown: not written, so another window's change to them stays.
    EXPECT_EQ(OnDisk(Setting::kUseLowercase.key), "<absent>");
    EXPECT_EQ(OnDisk(Setting::kUseNumbers.key), "<absent>");
    EXPECT_EQ(OnDisk(Setting::kCharactersExcludedFromPasswordGeneration.key), "0Ol1");
    EXPECT_EQ(OnDisk(Setting::kClearClipboardSeconds.key), "0");
    // Keys the dialog does not own stay as they were.
    EXPECT_EQ(OnDisk(Setting::kPrintBarcodeDpi.key), "300");
    EXPECT_EQ(OnDisk(Setting::kPrintPointSize.key), "<absent>");
    EXPECT_EQ(OnDisk(Setting::kPasswordLength.key), "<absent>");
}

TEST_F(PreferencesDialogTest, OkWithoutChangesWritesNothing) {
    // Written but not flushed, so finding "30" in the file afterwards shows that OK flushes even
    // when nothing in the dialog changed.
    Store().Write(Setting::kPrintSize.key, 30);
    auto dialog = std::make_unique<PreferencesDialog>(nullptr, wxID_ANY, "Quorell Preferences");
    EXPECT_EQ(RunModal(*dialog, [&] { Click(dialog->FindWindow(wxID_OK)); }), wxID_OK);
    EXPECT_EQ(OnDisk(Setting::kPrintSize.key), "30");
    // These keys were absent and their controls untouched; saving the defaults shown on screen
    // would make them appear in the file.
    for (const char* key :
         {Setting::kPrintPixelsPerBarcodeDot.key, Setting::kPrintBarcodeMarginDots.key,
          Setting::kUseUppercase.key, Setting::kUseLowercase.key, Setting::kUseNumbers.key,
          Setting::kUsePunctuation.key, Setting::kCharactersExcludedFromPasswordGeneration.key,
          Setting::kClearClipboardSeconds.key}) {
        EXPECT_EQ(OnDisk(key), "<absent>") << key;
    }
}

TEST_F(PreferencesDialogTest, CancelWritesNothing) {
    Store().Write(Setting::kPrintSize.key, 30);
    auto dialog = std::make_unique<PreferencesDialog>(nullptr, wxID_ANY, "Quorell Preferences");
    const int rc = RunModal(*dialog, [&] {
        // Changes controls of each kind, so Cancel has real edits to throw away.
        Drag(wxStaticCast(dialog->FindWindow(ID_PRINT_SIZE_SLIDER), wxSlider), 70);
        Click(wxStaticCast(dialog->FindWindow(ID_USE_NUMBERS), wxCheckBox));
        wxStaticCast(dialog->FindWindow(ID_EXCLUDED_CHARACTERS), wxTextCtrl)->SetValue("xyz");
        Spin(wxStaticCast(dialog->FindWindow(ID_CLEAR_CLIPBOARD_SECONDS), wxSpinCtrl), 5);
        Click(dialog->FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(rc, wxID_CANCEL);
    // Cancel is checked on the store in memory. A value written there without a flush would be
    // missed by looking at the file.
    EXPECT_EQ(Store().ReadLong(Setting::kPrintSize.key, -1), 30);
    for (const char* key :
         {Setting::kPrintPixelsPerBarcodeDot.key, Setting::kPrintBarcodeMarginDots.key,
          Setting::kUseUppercase.key, Setting::kUseLowercase.key, Setting::kUseNumbers.key,
          Setting::kUsePunctuation.key, Setting::kCharactersExcludedFromPasswordGeneration.key,
          Setting::kClearClipboardSeconds.key}) {
        EXPECT_FALSE(Store().HasEntry(key)) << key;
    }
}

// ---------------------------------------------------------------------------
// OK refuses an exclusion list that leaves the chosen classes no character.

struct ExclusionCase {
    // Serves both as the test's name and in failure messages, so it has to be unique and made of
    // letters and digits.
    const char* name;
    bool upper, lower, numbers, punctuation;
    const char* excluded;
    // True when OK must close the dialog and save the list; false when it must log the refusal and
    // stay open.
    bool accepted;
};

void PrintTo(const ExclusionCase& c, std::ostream* os) {
    *os << c.name;
}

class ExclusionOnOk : public PreferencesDialogTest,
                      public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(ExclusionOnOk, RefusesToCloseOnlyWhenNothingIsLeft) {
    const ExclusionCase& c = GetParam();
    // All four classes are written, also those switched off, since an absent key would count as
    // ticked and add characters of its own.
    Store().Write(Setting::kUseUppercase.key, c.upper);
    Store().Write(Setting::kUseLowercase.key, c.lower);
    Store().Write(Setting::kUseNumbers.key, c.numbers);
    Store().Write(Setting::kUsePunctuation.key, c.punctuation);
    Store().Flush();
    auto dialog = std::make_unique<PreferencesDialog>(nullptr, wxID_ANY, "Quorell Preferences");
    // Fetched once up front; the pointer stays valid because the dialog lives until the end of the
    // test.
    auto* excluded = wxStaticCast(dialog->FindWindow(ID_EXCLUDED_CHARACTERS), wxTextCtrl);
    const int rc = RunModal(*dialog, [&] {
        excluded->SetValue(wxString::FromUTF8(c.excluded));
        Click(dialog->FindWindow(wxID_OK));
        // A refused OK leaves the dialog modal, and Cancel then ends it, which is why a refused
        // case returns wxID_CANCEL.
        if (dialog->IsModal()) {
            // Refused: the user can still correct the list or cancel.
            EXPECT_EQ(wxWindow::FindFocus(), excluded);
            Click(dialog->FindWindow(wxID_CANCEL));
        }
    });
    const std::vector<wxString> refusal = {
        "No characters are left to generate from: every character of the chosen kinds is "
        "excluded."};
    EXPECT_EQ(rc, c.accepted ? wxID_OK : wxID_CANCEL);
    EXPECT_EQ(Log().Errors(), c.accepted ? std::vector<wxString>{} : refusal);
    // A refused list must not have reached the file, not even before the check turned it down.
    EXPECT_EQ(OnDisk(Setting::kCharactersExcludedFromPasswordGeneration.key),
              c.accepted ? c.excluded : "<absent>");
}

// Pairs cases on either side of the limit: excluding all ten digits leaves nothing and is refused,
// while "012345678" leaves the 9 and passes. With uppercase ticked as well, the same ten digits
// are accepted because the letters remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExclusionOnOk,
    ::testing::Values(
        ExclusionCase{"DigitsAllExcluded", false, false, true, false, "0123456789", false},
        ExclusionCase{"OneDigitLeft", false, false, true, false, "012345678", true},
        ExclusionCase{"OtherClassesUntouched", true, false, true, false, "0123456789", true},
        // Case counts: lowercase letters leave the uppercase class whole.
        ExclusionCase{"WrongCase", true, false, false, false, "abcdefghijklmnopqrstuvwxyz", true},
        ExclusionCase{"PunctuationAllExcluded", false, false, false, true,
                      "!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/?", false},
        ExclusionCase{"EverythingExcluded", true, true, true, true,
                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                      "!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/?",
                      false}),
    [](const ::testing::TestParamInfo<ExclusionCase>& info) { return info.param.name; });

}  // namespace
