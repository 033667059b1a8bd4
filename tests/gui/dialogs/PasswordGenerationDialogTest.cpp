/*
 * Exercises the dialog that asks for a password length and a clipboard choice, from opening with
 * stored values to closing by OK or Cancel. Stored values go into the fixture's store before the
 * dialog is built. Tests of an open window can use Open() and act on it directly, while those that
 * close it go through RunModal and act inside the modal loop. Text, slider and log are checked
 * side by side, because the text may hold a length out of range while the slider keeps the last
 * one in range.
 */
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "DialogTestSupport.h"
#include "core/settings/Setting.h"
#include "gui/dialogs/PasswordGenerationDialog.h"
#include "gui/dialogs/PasswordGenerationDialogLayout.h"
#include "support/TestNames.h"

namespace {

using dialogtest::Click;
using dialogtest::DialogTest;
using dialogtest::Drag;
using dialogtest::ExpectMessage;
using dialogtest::RunModal;

// Both messages are compared word for word with the logged errors. A text without a usable number,
// such as an empty one, is expected to give the minimum message as well.
const std::string kMin = "The minimum value allowed is 8";
const std::string kMax = "The maximum value allowed is 255";

class PasswordGenerationDialogTest : public DialogTest {
protected:
    /// The dialog as the generate command builds it, shown for real.
    std::unique_ptr<PasswordGenerationDialog> Open() {
        // Shown modeless, so a test's steps run straight after the call. The dialog has no parent
        // that would destroy it; the returned unique_ptr does.
        auto dialog = std::make_unique<PasswordGenerationDialog>(nullptr, wxID_ANY,
                                                                 "Strong Password Generator");
        dialog->Show();
        return dialog;
    }

    // The lookups take any window, so they serve dialogs on the stack as well as those from
    // Open(). In debug builds wxStaticCast also asserts that the control has the expected class.
    static wxSlider* Slider(wxWindow* d) {
        return wxStaticCast(d->FindWindow(ID_PW_LENGTH_SLIDER), wxSlider);
    }
    static wxTextCtrl* Text(wxWindow* d) {
        return wxStaticCast(d->FindWindow(ID_PW_LENGTH_TEXT), wxTextCtrl);
    }
    static wxCheckBox* Copy(wxWindow* d) {
        return wxStaticCast(d->FindWindow(ID_COPY_TO_CLIPBOARD), wxCheckBox);
    }
};

// ---------------------------------------------------------------------------
// State on open, from the stored choices.

struct OpenCase {
    // Empty means that the key is not written at all, which is how the default of 64 is tested.
    std::optional<long> storedLength;
    std::optional<bool> storedCopy;
    int slider;
    std::string text;
    bool copy;
    // The complete list of errors expected from building the dialog to closing it, in order.
    std::vector<wxString> errors;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter in failure messages.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << "stored length " << (c.storedLength ? std::to_string(*c.storedLength) : "absent");
}

class OpenWithStored : public PasswordGenerationDialogTest,
                       public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenWithStored, ShowsTheStoredChoicesWithinRangeReportedOnce) {
    const OpenCase& c = GetParam();
    // The store has to be filled before the dialog is built below, since the test is about the
    // values it opens with.
    if (c.storedLength) {
        Store().Write(Setting::kPasswordLength.key, *c.storedLength);
    }
    if (c.storedCopy) {
        Store().Write(Setting::kCopyToClipboard.key, *c.storedCopy);
    }
    PasswordGenerationDialog dialog(nullptr, wxID_ANY, "Strong Password Generator");
    // Showing the dialog transfers the validator's string to the text once more.
    const int rc = RunModal(dialog, [&] {
        EXPECT_EQ(Slider(&dialog)->GetValue(), c.slider);
        EXPECT_EQ(Text(&dialog)->GetValue().utf8_string(), c.text);
        EXPECT_EQ(Copy(&dialog)->GetValue(), c.copy);
        EXPECT_EQ(dialog.GetPasswordLength(), c.slider);
        EXPECT_EQ(dialog.GetCopyToClipboard(), c.copy);
        Click(dialog.FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(rc, wxID_CANCEL);
    // Comparing the whole list after closing catches a second report of the same error, which
    // could come from the transfer when the dialog is shown.
    EXPECT_EQ(Log().Errors(), c.errors);
}

// The bounds 8 and 255 open unchanged and without an error. One step outside, 7 opens as 8 with
// the minimum message and 256 as 255 with the maximum message; 2147483647 is the largest 32-bit
// signed value and must end at 255 too.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenWithStored,
    ::testing::Values(OpenCase{{}, {}, 64, "64", true, {}},
                      OpenCase{100, false, 100, "100", false, {}},
                      OpenCase{8, true, 8, "8", true, {}}, OpenCase{255, {}, 255, "255", true, {}},
                      OpenCase{7, {}, 8, "8", true, {kMin}},
                      OpenCase{256, {}, 255, "255", true, {kMax}},
                      OpenCase{-5, {}, 8, "8", true, {kMin}}, OpenCase{0, {}, 8, "8", true, {kMin}},
                      OpenCase{2147483647L, {}, 255, "255", true, {kMax}}),
    [](const ::testing::TestParamInfo<OpenCase>& info) {
        // Test names must be unique and may not contain a minus sign, so the length goes through
        // NameFromText. The case with 100 and false ends in "_CopyOff", one without a stored
        // choice in "_CopyAbsent".
        const OpenCase& c = info.param;
        const std::string length = c.storedLength ? std::to_string(*c.storedLength) : "Absent";
        const char* copy = !c.storedCopy ? "Absent" : *c.storedCopy ? "On" : "Off";
        return "Length" + testsupport::NameFromText(length) + "_Copy" + copy;
    });

TEST_F(PasswordGenerationDialogTest, OffersGeneratePasswordAndCancel) {
    auto dialog = Open();
    EXPECT_EQ(dialog->GetTitle(), "Strong Password Generator");
    EXPECT_EQ(dialog->FindWindow(wxID_OK)->GetLabel(), "Generate Password");
    // The default item is the button that Enter presses.
    EXPECT_EQ(dialog->GetDefaultItem(), dialog->FindWindow(wxID_OK));
    EXPECT_NE(dialog->FindWindow(wxID_CANCEL), nullptr);
    // The button keeps room for its longer label.
    const wxWindow* ok = dialog->FindWindow(wxID_OK);
    // The best size is worked out from the current label, so a button still sized for a shorter
    // one would fail here.
    EXPECT_GE(ok->GetSize().x, ok->GetBestSize().x);
}

// ---------------------------------------------------------------------------
// Length texts that arrive in one piece, as by pasting: left as they are, the
// slider following only a length in range; OK checks the range.

struct TextCase {
    std::string text;
    int slider;                  // after the text arrived; 64 was shown before
    std::vector<wxString> onOk;  // what OK reports; nothing: the dialog closes
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class LengthText : public PasswordGenerationDialogTest,
                   public ::testing::WithParamInterface<TextCase> {};

// Follows one text through arrival, OK and, if refused, Cancel. For "2" the slider stays at 64, OK
// logs the minimum message and leaves the dialog open, and nothing is stored; for "20" the slider
// moves to 20, OK closes and 20 is stored.
TEST_P(LengthText, StaysAsTypedAndIsCheckedOnOk) {
    const TextCase& c = GetParam();
    PasswordGenerationDialog dialog(nullptr, wxID_ANY, "Strong Password Generator");
    const int rc = RunModal(dialog, [&] {
        // Drops whatever opening may have logged, so the check for an empty log below covers the
        // text change alone.
        Log().Clear();
        // Unlike the setters of sliders and check boxes, wxTextCtrl::SetValue sends the text event
        // itself, so no helper is needed for the slider to follow.
        Text(&dialog)->SetValue(wxString::FromUTF8(c.text));
        EXPECT_EQ(Text(&dialog)->GetValue().utf8_string(), c.text);
        EXPECT_EQ(Slider(&dialog)->GetValue(), c.slider);
        EXPECT_TRUE(Log().Records().empty());
        Click(dialog.FindWindow(wxID_OK));
        // Still modal means that OK was refused. The dialog then has to be cancelled here, or
        // RunModal would report it as left open.
        if (dialog.IsModal()) {
            // Refused: the text is still there to correct.
            EXPECT_EQ(Text(&dialog)->GetValue().utf8_string(), c.text);
            EXPECT_EQ(wxWindow::FindFocus(), Text(&dialog));
            Click(dialog.FindWindow(wxID_CANCEL));
        }
    });
    EXPECT_EQ(Log().Errors(), c.onOk);
    if (c.onOk.empty()) {
        EXPECT_EQ(rc, wxID_OK);
        EXPECT_EQ(dialog.GetPasswordLength(), c.slider);
        // The fallback of -1 matches no valid length, so a key that was never written fails the
        // comparison.
        EXPECT_EQ(Store().ReadLong(Setting::kPasswordLength.key, -1), c.slider);
    } else {
        EXPECT_EQ(rc, wxID_CANCEL);
        EXPECT_FALSE(Store().HasEntry(Setting::kPasswordLength.key));
    }
}

// "12.5" counts as 12 and is accepted. "1e5" gets the minimum message, so it is taken as 1 and not
// as 100000. The two longest numbers exceed 32 bits, the last one 64 bits as well, and must still
// be reported as too large instead of wrapping round to some length in range.
INSTANTIATE_TEST_SUITE_P(Cases, LengthText,
                         ::testing::Values(TextCase{"20", 20, {}}, TextCase{"8", 8, {}},
                                           TextCase{"255", 255, {}}, TextCase{"12.5", 12, {}},
                                           TextCase{"2", 64, {kMin}}, TextCase{"7", 64, {kMin}},
                                           TextCase{"", 64, {kMin}}, TextCase{"256", 64, {kMax}},
                                           TextCase{"1000", 64, {kMax}},
                                           TextCase{"123456789012", 64, {kMax}},
                                           TextCase{"99999999999999999999999999", 64, {kMax}},
                                           TextCase{"-5", 64, {kMin}}, TextCase{"-0", 64, {kMin}},
                                           TextCase{"+300", 64, {kMax}}, TextCase{"e5", 64, {kMin}},
                                           TextCase{"1e5", 64, {kMin}}),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             return "Text_" + testsupport::NameFromText(info.param.text, "Nothing");
                         });

TEST_F(PasswordGenerationDialogTest, ReportsAsAnErrorFromOk) {
    PasswordGenerationDialog dialog(nullptr, wxID_ANY, "Strong Password Generator");
    RunModal(dialog, [&] {
        Text(&dialog)->SetValue("1000");
        // Cleared after the text is set, so the single record counted below must come from the
        // clicks.
        Log().Clear();
        Click(dialog.FindWindow(wxID_OK));
        Click(dialog.FindWindow(wxID_CANCEL));
    });
    // ASSERT rather than EXPECT, because front() on an empty list would be undefined.
    ASSERT_EQ(Log().Records().size(), 1u);
    const dialogtest::LogRecorder::Record& e = Log().Records().front();
    EXPECT_EQ(e.level, wxLOG_Error);
    EXPECT_EQ(e.file, "PasswordGenerationDialog");
    EXPECT_EQ(e.function, "PasswordGenerationDialog::OnOK");
}

TEST_F(PasswordGenerationDialogTest, TypingLeavesIntermediateTextsAlone) {
    auto dialog = Open();
    wxTextCtrl* text = Text(dialog.get());
    Log().Clear();
    // Replacing 64 by 20 digit by digit: "2" is below the minimum but is only
    // on its way to 20.
    text->SetSelection(-1, -1);
    // With the whole text selected, WriteText replaces "64"; the later calls insert at the caret
    // behind the digits already there.
    text->WriteText("2");
    EXPECT_EQ(text->GetValue(), "2");
    EXPECT_EQ(Slider(dialog.get())->GetValue(), 64);
    text->WriteText("0");
    EXPECT_EQ(text->GetValue(), "20");
    EXPECT_EQ(Slider(dialog.get())->GetValue(), 20);
    text->WriteText("0");
    EXPECT_EQ(text->GetValue(), "200");
    EXPECT_EQ(Slider(dialog.get())->GetValue(), 200);
    text->WriteText("0");
    EXPECT_EQ(text->GetValue(), "2000");
    // 2000 is above 255, so the slider keeps the last length in range.
    EXPECT_EQ(Slider(dialog.get())->GetValue(), 200);
    EXPECT_TRUE(Log().Records().empty());
}

TEST_F(PasswordGenerationDialogTest, SliderPutsItsValueIntoTheTextSilently) {
    auto dialog = Open();
    Log().Clear();
    // Starts with both bounds and ends on a value between them, so the text has to follow upwards
    // and downwards.
    for (int value : {8, 255, 100}) {
        Drag(Slider(dialog.get()), value);
        EXPECT_EQ(Text(dialog.get())->GetValue(), wxString::Format("%d", value));
        EXPECT_EQ(dialog->GetPasswordLength(), value);
    }
    EXPECT_TRUE(Log().Records().empty());
}

// ---------------------------------------------------------------------------
// Closing: OK saves both choices, Cancel nothing.

TEST_F(PasswordGenerationDialogTest, GeneratePasswordSavesLengthAndClipboardChoice) {
    PasswordGenerationDialog dialog(nullptr, wxID_ANY, "Strong Password Generator");
    const int rc = RunModal(dialog, [&] {
        Text(&dialog)->SetValue("100");
        // The choice is on by default, so one click turns it off.
        Click(Copy(&dialog));
        Click(dialog.FindWindow(wxID_OK));
    });
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_EQ(dialog.GetPasswordLength(), 100);
    EXPECT_FALSE(dialog.GetCopyToClipboard());
    EXPECT_EQ(Store().ReadLong(Setting::kPasswordLength.key, -1), 100);
    // The fallback is the opposite of the expected value, so a missing key cannot pass for a saved
    // "off".
    EXPECT_FALSE(Store().ReadBool(Setting::kCopyToClipboard.key, true));

    // The next dialog opens with what was saved.
    auto next = Open();
    EXPECT_EQ(Slider(next.get())->GetValue(), 100);
    EXPECT_FALSE(Copy(next.get())->GetValue());
}

TEST_F(PasswordGenerationDialogTest, GeneratePasswordSavesTheSliderNotTheText) {
    PasswordGenerationDialog dialog(nullptr, wxID_ANY, "Strong Password Generator");
    const int rc = RunModal(dialog, [&] {
        // The text and the slider differ here: the slider stands at 12, and that whole number is
        // what must be stored.
        Text(&dialog)->SetValue("12.5");
        Click(dialog.FindWindow(wxID_OK));
    });
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_EQ(dialog.GetPasswordLength(), 12);
    EXPECT_EQ(Store().ReadLong(Setting::kPasswordLength.key, -1), 12);
}

TEST_F(PasswordGenerationDialogTest, CancelLeavesTheStoreAsItWas) {
    // A stored value other than the default of 64 tells an untouched key apart from one rewritten
    // with either the default or the edited 200.
    Store().Write(Setting::kPasswordLength.key, 40);
    PasswordGenerationDialog dialog(nullptr, wxID_ANY, "Strong Password Generator");
    const int rc = RunModal(dialog, [&] {
        Text(&dialog)->SetValue("200");
        Click(Copy(&dialog));
        Click(dialog.FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(rc, wxID_CANCEL);
    EXPECT_EQ(Store().ReadLong(Setting::kPasswordLength.key, -1), 40);
    // The key was absent at the start, so even writing the old choice back would fail.
    EXPECT_FALSE(Store().HasEntry(Setting::kCopyToClipboard.key));
}

TEST_F(PasswordGenerationDialogTest, RefusedTextKeepsTheDialogOpenAndSavesNothing) {
    PasswordGenerationDialog dialog(nullptr, wxID_ANY, "Strong Password Generator");
    const int rc = RunModal(dialog, [&] {
        // Pasted letters after the digits pass the length check but not the
        // validator's numeric filter.
        Text(&dialog)->SetValue("12abc");
        // The leading digits are enough to move the slider, which is why the range check alone
        // would let this text through.
        EXPECT_EQ(Slider(&dialog)->GetValue(), 12);
        wxString refusal;
        // The click brings up a nested message box. wxTEST_DIALOG intercepts it and answers with
        // wxID_OK, so the run does not wait for a user, and it fails the test if no such box
        // appears.
        wxTEST_DIALOG(Click(dialog.FindWindow(wxID_OK)),
                      dialogtest::ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
                          refusal = box->GetMessage();
                          return wxID_OK;
                      }));
        EXPECT_TRUE(refusal.Contains("'12abc'")) << refusal;
        // Answering the message box must end only that box, not the dialog below it.
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_FALSE(Store().HasEntry(Setting::kPasswordLength.key));
        EXPECT_FALSE(Store().HasEntry(Setting::kCopyToClipboard.key));
        Click(dialog.FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(rc, wxID_CANCEL);
    EXPECT_FALSE(Store().HasEntry(Setting::kPasswordLength.key));
}

}  // namespace
