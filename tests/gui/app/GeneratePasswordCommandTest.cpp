/*
 * Runs the password generation and preferences commands on an open main window and checks what
 * reaches the field, the barcode, the clipboard, the status bar and the stored settings.
 * Expectation objects passed to wxTEST_DIALOG answer the modal dialogs: they work the controls and
 * return the button id that becomes the modal result. State is shared through the global
 * wxConfigBase and the clipboard, so tests that need stored settings write them before OpenFrame,
 * and those that watch the clipboard first put a known text on it. Parameterised suites cover the
 * character pools, the empty pool and lengths typed with real keys.
 */
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "core/passgen/PasswordGenerator.h"
#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/dialogs/GeneratedPassword.h"
#include "gui/dialogs/PasswordGenerationDialog.h"
#include "gui/dialogs/PasswordGenerationDialogLayout.h"
#include "gui/dialogs/PreferencesDialog.h"
#include "gui/dialogs/PreferencesDialogLayout.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/ExpectDialog.h"
#include "support/TestNames.h"

namespace {

using namespace guitest;
using testsupport::ExpectDialog;

// 26 lowercase and 26 uppercase letters, 10 digits and 32 punctuation marks: the 94 printable
// ASCII characters without the space.
const std::string kFullPool =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"
    "!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/?";
// Compared with the whole message, so a change to the wording the user sees has to be made here
// too.
const char kEmptyPool[] =
    "No characters are left to generate from: every character of the chosen kinds is excluded.";

/// Types `length` into the dialog, sets the clipboard box and presses
/// "Generate Password" as the user would.
ExpectDialog<PasswordGenerationDialog> Generate(int length, bool copy) {
    // Length and copy are captured by value because the callback runs only when the dialog opens,
    // after this function has returned.
    return ExpectDialog<PasswordGenerationDialog>([length, copy](PasswordGenerationDialog* d) {
        EXPECT_EQ(d->GetTitle(), "Strong Password Generator");
        wxStaticCast(d->FindWindow(ID_PW_LENGTH_TEXT), wxTextCtrl)
            ->SetValue(wxString::Format("%d", length));
        auto* box = wxStaticCast(d->FindWindow(ID_COPY_TO_CLIPBOARD), wxCheckBox);
        // wxCheckBox::SetValue changes the box without sending an event, so Click follows to let
        // the dialog's handlers hear of it. A box that already has the wanted value is left
        // untouched.
        if (box->GetValue() != copy) {
            box->SetValue(copy);
            Click(box);
        }
        Click(d->FindWindow(wxID_OK));
        return wxID_OK;
    });
}

// Types a length before cancelling, so that there is a choice to throw away: if cancelling stored
// anything, the 100 would show up in the configuration.
ExpectDialog<PasswordGenerationDialog> CancelGeneration() {
    return ExpectDialog<PasswordGenerationDialog>([](PasswordGenerationDialog* d) {
        wxStaticCast(d->FindWindow(ID_PW_LENGTH_TEXT), wxTextCtrl)->SetValue("100");
        Click(d->FindWindow(wxID_CANCEL));
        return wxID_CANCEL;
    });
}

/// Expects the message box that says why nothing was generated.
class ExpectFailureMessage : public wxExpectModalBase<wxMessageDialog, ExpectFailureMessage> {
protected:
    // The testing hook calls this in place of showing the box, and the returned id is what the
    // caller gets as the user's answer.
    int OnInvoked(wxMessageDialog* box) const override {
        EXPECT_EQ(box->GetMessage().utf8_string(), kEmptyPool);
        EXPECT_EQ(box->GetCaption().utf8_string(), "Message");
        return wxID_OK;
    }
};

/// Expects the message box that says the generator failed, and why.
class ExpectGeneratorFailure : public wxExpectModalBase<wxMessageDialog, ExpectGeneratorFailure> {
protected:
    int OnInvoked(wxMessageDialog* box) const override {
        // The main message is fixed, while the extended one ends with the text of the exception.
        // FailingSource throws "no entropy left", so that is the tail expected here.
        EXPECT_EQ(box->GetMessage().utf8_string(),
                  "There was an unrecoverable error converting the generated password to a "
                  "barcode.");
        EXPECT_EQ(box->GetExtendedMessage().utf8_string(),
                  "The random number generator failed: no entropy left");
        EXPECT_EQ(box->GetCaption().utf8_string(), "Message");
        return wxID_OK;
    }
};

/// A random source that fails as Crypto++'s own do when the system's fails.
class FailingSource : public CryptoPP::RandomNumberGenerator {
public:
    // Crypto++'s base class derives its other ways of drawing random numbers from this method, so
    // overriding it alone makes every draw fail. The buffer is never written.
    void GenerateBlock(CryptoPP::byte*, size_t) override {
        throw CryptoPP::Exception(CryptoPP::Exception::OTHER_ERROR, "no entropy left");
    }
};

// Checks membership only: repeated characters are fine, and an empty text passes, so a caller that
// needs proof of a generated password has to check the size as well.
bool AllIn(const std::string& text, const std::string& pool) {
    return std::all_of(text.begin(), text.end(),
                       [&](char c) { return pool.find(c) != std::string::npos; });
}

// Common base of the plain and the parameterised tests below.
class GeneratePasswordCommandTest : public GuiTest {
protected:
    // Asks the panel for its active field on each call, so the same helper serves the masked and
    // the revealed field.
    std::string Field() { return Panel()->GetActivePasswordField()->GetValue().utf8_string(); }
};

// ---------------------------------------------------------------------------

TEST_F(GeneratePasswordCommandTest, FillsTheFieldDrawsItsBarcodeAndCopiesIt) {
    OpenFrame();
    // A known text that the copy has to replace; without it, a clipboard left over from earlier
    // could not be told from a fresh copy.
    PutTextOnClipboard("before");
    wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), Generate(64, true));

    const std::string password = Field();
    EXPECT_EQ(password.size(), 64u);
    EXPECT_TRUE(AllIn(password, kFullPool)) << "outside the pool";
    // Reads the password back out of the barcode on display, which shows that the drawing belongs
    // to the new password and not to the earlier field content.
    EXPECT_EQ(DecodeDisplay(), password);
    EXPECT_EQ(ClipboardText().utf8_string(), password);
    EXPECT_EQ(StatusText(), "Unencrypted Password: 64 characters");
    // The dialog kept the choices for next time.
    EXPECT_EQ(wxConfigBase::Get()->ReadLong(Setting::kPasswordLength.key, -1), 64);
    // The password goes nowhere else.
    for (const LogRecorder::Record& r : m_log->Records()) {
        // The generated password is a secret, so no log record may contain it, not even as part of
        // a longer message.
        EXPECT_EQ(r.message.utf8_string().find(password), std::string::npos);
    }
}

TEST_F(GeneratePasswordCommandTest, LeavesTheClipboardAloneWhenNotAsked) {
    OpenFrame();
    PutTextOnClipboard("before");
    wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), Generate(20, false));
    EXPECT_EQ(Field().size(), 20u);
    EXPECT_EQ(DecodeDisplay(), Field());
    EXPECT_EQ(ClipboardText().utf8_string(), "before");
    // The fallback is true, so this passes only if false was really stored; a missing entry would
    // fail.
    EXPECT_FALSE(wxConfigBase::Get()->ReadBool(Setting::kCopyToClipboard.key, true));
}

TEST_F(GeneratePasswordCommandTest, CancelChangesNothing) {
    OpenFrame();
    // Filling the field also draws its barcode, which is why "kept" can be decoded from the
    // display further down.
    Panel()->GetActivePasswordField()->SetValue("kept");
    PutTextOnClipboard("before");
    wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), CancelGeneration());
    EXPECT_EQ(Field(), "kept");
    EXPECT_EQ(DecodeDisplay(), "kept");
    EXPECT_EQ(ClipboardText().utf8_string(), "before");
    // The configuration has no length at the start, so an entry here could only come from the
    // cancelled dialog's 100.
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry(Setting::kPasswordLength.key));
}

TEST_F(GeneratePasswordCommandTest, LandsInTheRevealedFieldWhenItIsShown) {
    // Has to be stored before OpenFrame, because the window is expected to come up with the
    // revealed field already active.
    wxConfigBase::Get()->Write(Setting::kPasswordRevealed.key, true);
    OpenFrame();
    wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), Generate(30, false));
    wxTextCtrl* field = Panel()->GetActivePasswordField();
    EXPECT_EQ(field->GetId(), 10002);
    EXPECT_TRUE(field->IsShown());
    EXPECT_EQ(field->GetValue().length(), 30u);
    EXPECT_EQ(DecodeDisplay(), Field());
}

// ---------------------------------------------------------------------------
// The preferences, read afresh by every run.

struct PoolCase {
    // The four switches and the excluded text, in UTF-8, go into the settings; pool lists the
    // characters a password may then consist of.
    bool upper, lower, numbers, punctuation;
    const char* excluded;
    std::string pool;
};

// GoogleTest finds this through the type's namespace and prints the pool in failure messages;
// without it the struct would appear as raw bytes.
void PrintTo(const PoolCase& c, std::ostream* os) {
    *os << "pool " << c.pool;
}

// WithParamInterface is added to the fixture instead of using TestWithParam, which would bring in
// a second testing::Test base.
class StoredPreferences : public GeneratePasswordCommandTest,
                          public testing::WithParamInterface<PoolCase> {};

TEST_P(StoredPreferences, DecideThePool) {
    const PoolCase& c = GetParam();
    wxConfigBase* store = wxConfigBase::Get();
    store->Write(Setting::kUseUppercase.key, c.upper);
    store->Write(Setting::kUseLowercase.key, c.lower);
    store->Write(Setting::kUseNumbers.key, c.numbers);
    store->Write(Setting::kUsePunctuation.key, c.punctuation);
    // The excluded text can hold characters beyond ASCII, so it is converted explicitly as UTF-8
    // and not by the current locale's encoding.
    store->Write(Setting::kCharactersExcludedFromPasswordGeneration.key,
                 wxString::FromUTF8(c.excluded));
    OpenFrame();
    // The longest password, so a character left in the pool by mistake shows.
    wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), Generate(255, false));
    const std::string password = Field();
    EXPECT_EQ(password.size(), 255u);
    // With uniform draws, a single digit wrongly left beside "456789" would be missing from all
    // 255 characters with a chance of (6/7)^255, about 10^-17.
    EXPECT_TRUE(AllIn(password, c.pool)) << password;
    EXPECT_EQ(DecodeDisplay(), password);
}

// wxConfigBase can expand environment variables when it reads a text, so "$HOME" checks that the
// setting comes back unexpanded. Taken character by character it removes H, O, M and E from the 26
// capitals and leaves 22; the dollar sign is not in that pool anyway.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredPreferences,
    testing::Values(PoolCase{false, false, true, false, "0123", "456789"},
                    PoolCase{true, false, false, false, "", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                    PoolCase{false, false, false, true, "", "!@#$%^&*()`~-_=+[{]}\\|;:'\",<.>/?"},
                    // Characters outside every class do not void the rest of the list.
                    PoolCase{false, false, true, false, "0123\xE2\x82\xAC\xC3\xA9", "456789"},
                    // A reference-like text is excluded as typed, character by character.
                    PoolCase{true, false, false, false, "$HOME", "ABCDFGIJKLNPQRSTUVWXYZ"}),
    [](const testing::TestParamInfo<PoolCase>& info) {
        const PoolCase& c = info.param;
        std::string name;
        // Spelling out std::pair in the first element fixes the list's type, and the braced
        // elements after it convert to that type.
        for (const auto& [on, kind] : {std::pair{c.upper, "Uppercase"},
                                       {c.lower, "Lowercase"},
                                       {c.numbers, "Numbers"},
                                       {c.punctuation, "Punctuation"}}) {
            if (on) {
                // The underscore goes only between kinds, so uppercase with numbers would give
                // "Uppercase_Numbers" and a single kind stands alone.
                name += name.empty() ? kind : std::string("_") + kind;
            }
        }
        // Suffix only when something is excluded. It also keeps the two Numbers cases apart, as
        // GoogleTest requires unique names within a suite.
        if (*c.excluded != '\0') {
            name += "_Excluding" + testsupport::NameFromText(c.excluded);
        }
        return name;
    });

TEST_F(GeneratePasswordCommandTest, PreferencesTakeEffectOnTheNextRunOnly) {
    OpenFrame();
    wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), Generate(40, false));
    const std::string first = Field();
    // Drawing a barcode writes the status text, so this marker survives only as long as nothing is
    // redrawn.
    m_frame->GetStatusBar()->SetStatusText("marker", 0);

    wxTEST_DIALOG(
        Command(wxID_PREFERENCES), ExpectDialog<PreferencesDialog>([](PreferencesDialog* d) {
            EXPECT_EQ(d->GetTitle(), "Quorell Preferences");
            // Switches off three of the four kinds, which leaves the digits as the only source of
            // characters.
            for (int id : {ID_USE_UPPERCASE, ID_USE_LOWERCASE, ID_USE_PUNCTUATION}) {
                auto* box = wxStaticCast(d->FindWindow(id), wxCheckBox);
                box->SetValue(false);
                Click(box);
            }
            // Takes the odd digits out of the remaining ten, so the next password can use only 2,
            // 4, 6, 8 and 0.
            wxStaticCast(d->FindWindow(ID_EXCLUDED_CHARACTERS), wxTextCtrl)->SetValue("13579");
            Click(d->FindWindow(wxID_OK));
            return wxID_OK;
        }));
    // The barcode on screen is not redrawn.
    EXPECT_EQ(Field(), first);
    EXPECT_EQ(StatusText(), "marker");
    EXPECT_EQ(DecodeDisplay(), first);

    wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), Generate(40, false));
    // Shows that the new run read the changed settings although the window stayed open in between.
    EXPECT_TRUE(AllIn(Field(), "24680")) << Field();
    EXPECT_EQ(DecodeDisplay(), Field());
}

TEST_F(GeneratePasswordCommandTest, PreferencesCancelWritesNothing) {
    OpenFrame();
    wxTEST_DIALOG(Command(wxID_PREFERENCES),
                  ExpectDialog<PreferencesDialog>([](PreferencesDialog* d) {
                      auto* slider = wxStaticCast(d->FindWindow(ID_PRINT_SIZE_SLIDER), wxSlider);
                      // A changed value gives Cancel something to discard; the missing entry
                      // afterwards also shows that merely opening the dialog stores nothing.
                      slider->SetValue(50);
                      Click(d->FindWindow(wxID_CANCEL));
                      return wxID_CANCEL;
                  }));
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry(Setting::kPrintSize.key));
}

/// What a screen reader hears as the name of the real message box GTK shows,
/// which is then closed with OK; nothing when none came up within ten seconds.
struct ShownBoxName {
    std::string name;
    // Ends both the walk over the windows and the timer, and tells an empty name apart from a box
    // that never came.
    bool seen = false;
    int left = 200;  // ticks of 50 ms
};

// Timer callback that runs inside the message box's own modal loop, the one place from which the
// box can be inspected and answered while ShowGenerationFailure is still waiting.
gboolean NameTheShownBox(gpointer data) {
    ShownBoxName& box = *static_cast<ShownBoxName*>(data);
    // The list is the caller's to free, but its windows are not referenced. The loop therefore
    // stops at the first match and touches no further entry after the response.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr && !box.seen; w = w->next) {
        // The toplevel list includes hidden windows as well, so visibility is checked besides the
        // type.
        if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            const char* name = atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(w->data)));
            // The accessible name may be null, from which a std::string must not be built.
            box.name = name != nullptr ? name : "";
            box.seen = true;
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_OK);
        }
    }
    g_list_free(windows);
    // The countdown moves only while no box has been seen: 200 ticks of 50 ms make the ten
    // seconds, after which the timer removes itself.
    return box.seen || --box.left == 0 ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST_F(GeneratePasswordCommandTest, FailureBoxIsTitledMessage) {
    OpenFrame();
    // Covers both kinds of failure: an empty pool, and a generator that failed with a reason.
    for (const bool nothingLeft : {true, false}) {
        SCOPED_TRACE(nothingLeft);
        ShownBoxName box;
        // Has to be started before the call below, which does not return until the box is
        // answered. No wxTEST_DIALOG here, since its hook would keep the real GTK box from
        // appearing.
        g_timeout_add(50, NameTheShownBox, &box);
        ShowGenerationFailure(m_frame, nothingLeft, "no entropy left");
        ASSERT_TRUE(box.seen) << "no message box was shown";
        EXPECT_EQ(box.name, "Message");
    }
}

TEST_F(GeneratePasswordCommandTest, AFailingRandomSourceIsReportedAndKeepsTheField) {
    OpenFrame();
    // Needs the open window, since the generator is handed to the panel. Ownership passes down the
    // chain: the panel takes the generator, which takes the failing source.
    Panel()->SetGenerator(std::make_unique<PasswordGenerator>(std::make_unique<FailingSource>()));
    Panel()->GetActivePasswordField()->SetValue("kept");
    PutTextOnClipboard("before");
    // Two expectations are met in order: the generation dialog is confirmed first, then the
    // failure box appears. Copying is requested, so an untouched clipboard means something.
    wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), Generate(64, true), ExpectGeneratorFailure());
    EXPECT_EQ(Field(), "kept");
    EXPECT_EQ(DecodeDisplay(), "kept");
    EXPECT_EQ(ClipboardText().utf8_string(), "before");
    // The exception must end in a message box and not take the window down with it.
    EXPECT_TRUE(m_frame->IsShown());
}

// ---------------------------------------------------------------------------
// A pool that stored settings leave empty.

struct EmptyPoolCase {
    // Switches the digits only; the other three kinds are off in both cases.
    bool classesOn;
    const char* excluded;
};

void PrintTo(const EmptyPoolCase& c, std::ostream* os) {
    *os << (c.classesOn ? "digits minus " : "no class, minus ") << '"' << c.excluded << '"';
}

// Separate from StoredPreferences because its parameter type differs and its runs end in a message
// instead of a password.
class EmptyPool : public GeneratePasswordCommandTest,
                  public testing::WithParamInterface<EmptyPoolCase> {};

TEST_P(EmptyPool, ReportsAndKeepsWhatWasTyped) {
    const EmptyPoolCase& c = GetParam();
    wxConfigBase* store = wxConfigBase::Get();
    store->Write(Setting::kUseUppercase.key, false);
    store->Write(Setting::kUseLowercase.key, false);
    store->Write(Setting::kUseNumbers.key, c.classesOn);
    store->Write(Setting::kUsePunctuation.key, false);
    store->Write(Setting::kCharactersExcludedFromPasswordGeneration.key, c.excluded);
    OpenFrame();
    // A long password typed by hand is what a failure must never cost.
    std::string typed;
    // Cycles through the alphabet, so index 25 gives 'z' and 26 gives 'a' again; the last index,
    // 1999, gives 'x'. A shortened or shifted text would therefore not compare equal.
    for (int i = 0; i < 2000; ++i) {
        typed += static_cast<char>('a' + i % 26);
    }
    Panel()->GetActivePasswordField()->SetValue(typed);
    PutTextOnClipboard("before");

    wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), Generate(64, true), ExpectFailureMessage());
    EXPECT_EQ(Field(), typed);
    EXPECT_TRUE(Panel()->IsBarcodeAvailable());
    // The count still belongs to the typed text, so the failed run has not replaced the status
    // either.
    EXPECT_EQ(StatusText(), "Unencrypted Password: 2000 characters");
    EXPECT_EQ(ClipboardText().utf8_string(), "before");
}

// The pool can be empty in two ways: no kind is switched on, or the exclusions use up all ten
// digits of the only kind that is.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyPool, testing::Values(EmptyPoolCase{false, ""}, EmptyPoolCase{true, "0123456789"}),
    [](const testing::TestParamInfo<EmptyPoolCase>& info) {
        return info.param.classesOn
                   ? testsupport::CaseName("Numbers_Excluding", info.param.excluded)
                   : std::string("NoClass");
    });

// ---------------------------------------------------------------------------
// A length typed with real keys: taken as typed, checked when confirmed.

struct TypedLengthCase {
    const char* keys;  // xdotool key names, typed over the selected length
    // What the length field holds once all keys have arrived, including text that is not a valid
    // length.
    const char* text;
    // For an accepted text this is also the length the generated password must have.
    int slider;           // while the text is shown; 64 was shown before
    const char* refusal;  // what "Generate Password" reports, or null
};

void PrintTo(const TypedLengthCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class TypedLength : public GeneratePasswordCommandTest,
                    public testing::WithParamInterface<TypedLengthCase> {};

TEST_P(TypedLength, IsTakenAsTypedAndCheckedWhenConfirmed) {
    const TypedLengthCase& c = GetParam();
    // The keys are sent by an external program, so without it the case is skipped and not failed.
    if (!testsupport::HaveProgram("xdotool")) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    OpenFrame();
    Panel()->GetActivePasswordField()->SetValue("kept");
    bool refused = false;
    wxTEST_DIALOG(
        Command(ID_GENERATE_PASSWORD), ExpectDialog<PasswordGenerationDialog>([&](auto* d) {
            // Shown for real, so the keys reach its length field.
            d->Show();
            d->Raise();
            auto* text = wxStaticCast(d->FindWindow(ID_PW_LENGTH_TEXT), wxTextCtrl);
            text->SetFocus();
            // The window system grants focus some time after the request; keys sent earlier could
            // land in another window.
            EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == text; }));
            // With the shown length selected, the first key replaces it, which is how BackSpace
            // alone leaves the field empty.
            text->SelectAll();
            PressKeys(c.keys);
            // Keys arrive as events after PressKeys, so the text is polled until it is complete.
            EXPECT_TRUE(WaitFor([&] { return text->GetValue() == c.text; })) << text->GetValue();
            EXPECT_EQ(wxStaticCast(d->FindWindow(ID_PW_LENGTH_SLIDER), wxSlider)->GetValue(),
                      c.slider);
            // No complaint may appear while typing, because a valid length such as 20 passes
            // through the too small 2 on the way.
            EXPECT_TRUE(m_log->Errors().empty());
            Click(d->FindWindow(wxID_OK));
            // A dialog still visible after OK has refused the length. Cancel is then returned, so
            // that the command ends without generating.
            refused = d->IsShown();
            return refused ? wxID_CANCEL : wxID_OK;
        }));
    if (c.refusal != nullptr) {
        EXPECT_TRUE(refused);
        // Comparing the whole list also rules out a second error for the same refusal.
        EXPECT_EQ(m_log->Errors(), std::vector<wxString>{c.refusal});
        EXPECT_EQ(Field(), "kept");
    } else {
        EXPECT_FALSE(refused);
        EXPECT_TRUE(m_log->Errors().empty());
        EXPECT_EQ(Field().size(), static_cast<size_t>(c.slider));
    }
}

const char kTooShort[] = "The minimum value allowed is 8";
const char kTooLong[] = "The maximum value allowed is 255";

// The slider is expected to follow the text only within 8 to 255. Typing 256 passes through 2,
// which leaves it at 64, then 25, which moves it, then 256, which leaves it at 25. Likewise 1000
// stops at 100, and 12.5 counts as 12.
INSTANTIATE_TEST_SUITE_P(Cases, TypedLength,
                         testing::Values(TypedLengthCase{"2 0", "20", 20, nullptr},
                                         TypedLengthCase{"8", "8", 8, nullptr},
                                         TypedLengthCase{"2 5 5", "255", 255, nullptr},
                                         TypedLengthCase{"1 2 period 5", "12.5", 12, nullptr},
                                         TypedLengthCase{"2", "2", 64, kTooShort},
                                         TypedLengthCase{"BackSpace", "", 64, kTooShort},
                                         TypedLengthCase{"minus 5", "-5", 64, kTooShort},
                                         TypedLengthCase{"2 5 6", "256", 25, kTooLong},
                                         TypedLengthCase{"1 0 0 0", "1000", 100, kTooLong}),
                         [](const testing::TestParamInfo<TypedLengthCase>& info) {
                             return "Typed_" +
                                    testsupport::NameFromText(info.param.text, "Nothing");
                         });

// ---------------------------------------------------------------------------
// Where the commands are offered: accelerator, tool and menu all open the dialogs.

TEST_F(GeneratePasswordCommandTest, CtrlGOpensTheDialogAlsoWithAnEmptyField) {
    OpenFrame();
    wxTextCtrl* field = Panel()->GetActivePasswordField();
    m_frame->Raise();  // the display's input focus comes with it
    field->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == field; }));
    bool opened = false;
    // The key press is only queued, so the lambda waits until the dialog callback sets the flag.
    // Returning earlier would let wxTEST_DIALOG finish before any dialog had opened.
    const auto pressCtrlG = [&opened] {
        wxUIActionSimulator keyboard;
        keyboard.Char('G', wxMOD_CONTROL);
        EXPECT_TRUE(WaitFor([&opened] { return opened; }));
    };
    wxTEST_DIALOG(pressCtrlG(), ExpectDialog<PasswordGenerationDialog>([&opened](auto* d) {
                      opened = true;
                      Click(d->FindWindow(wxID_CANCEL));
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(Field(), "");
}

TEST_F(GeneratePasswordCommandTest, ToolRunsTheSameCommand) {
    OpenFrame();
    PutTextOnClipboard("before");
    // Sends the toolbar's own event instead of clicking a screen position. As a command event it
    // travels from the toolbar up to its parent windows.
    wxCommandEvent tool(wxEVT_TOOL, ID_GENERATE_PASSWORD);
    tool.SetEventObject(m_frame->GetToolBar());
    wxTEST_DIALOG(m_frame->GetToolBar()->ProcessWindowEvent(tool), Generate(12, true));
    EXPECT_EQ(Field().size(), 12u);
    EXPECT_EQ(ClipboardText().utf8_string(), Field());
}

}  // namespace
