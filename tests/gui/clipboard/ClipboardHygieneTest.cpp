// What other programs see of the clipboard offers: every offer marked secret
// for clipboard managers, cleared after the preference's delay only while it
// is still ours, and cleared or handed over when the program ends. xclip on
// X11 and wl-clipboard on Wayland are the other program; the same cases run
// on both.

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/textctrl.h>

#include "core/settings/Setting.h"
#include "gui/ClipboardWitness.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/dialogs/PasswordGenerationDialog.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/BarcodeWitness.h"
#include "support/ExpectDialog.h"

namespace {

using namespace guitest;
using testsupport::ExpectDialog;

const char kHint[] = "x-kde-passwordManagerHint";
const char kPassword[] = "Kq7 clipboard secret";

class ClipboardHygieneTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        const std::string missing = ClipboardWitness::Missing();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }

    testsupport::CommandResult Read(const std::string& target) { return m_witness.Read(target); }
    std::vector<std::string> Targets() { return m_witness.Targets(); }
    bool Offers(const std::string& target) { return m_witness.Offers(target); }
    /// Waits for a new offer: Wayland's compositor takes it a moment later.
    bool Shows(const std::string& target) {
        return WaitFor([&] { return Offers(target); }, 5);
    }

    void SetDelay(int seconds) {
        wxConfigBase::Get()->Write(Setting::kClearClipboardSeconds.key, seconds);
    }

    /// Puts the password into the shown field, which keeps the focus. On
    /// Wayland it is typed, keys and all; on X11 it is set.
    void EnterPassword() {
        wxTextCtrl* field = Panel()->GetActivePasswordField();
        field->Clear();
        field->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == field; }, 5));
        if (!m_witness.Type(kPassword)) {
            field->SetValue(kPassword);
        }
        ASSERT_TRUE(WaitFor([&] { return field->GetValue() == kPassword; }, 5))
            << "typed: " << field->GetValue();
    }

    void CopyBarcode() {
        ASSERT_NO_FATAL_FAILURE(EnterPassword());
        m_witness.UserActs();
        Command(ID_COPY_BARCODE);
    }

    /// Reveals the password and selects it whole, as a user does before
    /// copying it.
    void SelectRevealedPassword() {
        if (Panel()->GetActivePasswordField()->GetId() != ID_REVEALED_PASSWORD) {
            Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
        }
        ASSERT_EQ(Panel()->GetActivePasswordField()->GetId(), ID_REVEALED_PASSWORD);
        ASSERT_NO_FATAL_FAILURE(EnterPassword());
        Panel()->GetActivePasswordField()->SelectAll();
    }

    /// Copies or cuts the revealed password from the Edit menu.
    void EditRevealedPassword(int command) {
        ASSERT_NO_FATAL_FAILURE(SelectRevealedPassword());
        m_witness.UserActs();
        // A headless compositor has no keyboard but the typing tool's, so the
        // focus leaves with the tool; a desktop's keyboard keeps it.
        Panel()->GetActivePasswordField()->SetFocus();
        Command(command);
    }

    /// Another program takes the clipboard with `text`, as a user's copy there does.
    void OtherProgramCopies(const std::string& text) { m_witness.Copy(text); }

    std::string Text() { return Read(ClipboardWitness::TextTarget()).out; }

    /// Lets `seconds` pass with the event loop running.
    static void Pass(double seconds) {
        WaitFor([] { return false; }, seconds);
    }

    ClipboardWitness m_witness{m_dir};
};

// ---------------------------------------------------------------------------
// Both offers: the data, plus the hint that keeps them out of histories.

struct OfferCase {
    const char* name;
    /// Makes the offer; gives the text its data must carry, or nothing
    /// where the offer cannot be made this way.
    std::function<std::optional<std::string>()> offer;
    const char* target;  // the data's own target; null for the text target
    bool selects;        // leaves the revealed password selected, owning PRIMARY
};

TEST_F(ClipboardHygieneTest, EveryOfferCarriesTheHintBesideItsData) {
    OpenFrame();
    const auto shown = [this] {
        return Panel()->GetActivePasswordField()->GetValue().utf8_string();
    };
    const OfferCase cases[] = {
        {"barcode",
         [&] {
             CopyBarcode();
             return shown();
         },
         "image/png", false},
        {"generated password",
         [&] {
             m_witness.UserActs();
             wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD),
                           ExpectDialog<PasswordGenerationDialog>([](PasswordGenerationDialog* d) {
                               Click(d->FindWindow(wxID_OK));  // copy box ticked by default
                               return wxID_OK;
                           }));
             EXPECT_EQ(shown().size(), 64u);
             return shown();
         },
         nullptr, false},
        // A copy from the revealed field is the same secret, however it is made.
        {"Edit menu's Copy of the revealed password",
         [&] {
             EditRevealedPassword(wxID_COPY);
             EXPECT_EQ(shown(), kPassword);
             return std::string(kPassword);
         },
         nullptr, true},
        {"Edit menu's Cut of the revealed password",
         [&] {
             EditRevealedPassword(wxID_CUT);
             EXPECT_EQ(shown(), "");
             return std::string(kPassword);
         },
         nullptr, true},
        {"Ctrl+C in the revealed password",
         [&] {
             SelectRevealedPassword();
             return m_witness.PressCtrl('c') ? std::optional<std::string>(kPassword) : std::nullopt;
         },
         nullptr, true},
        {"Copy from the revealed password's own menu",
         [&] {
             SelectRevealedPassword();
             return m_witness.ChooseFromFieldMenu('c') ? std::optional<std::string>(kPassword)
                                                       : std::nullopt;
         },
         nullptr, true},
        {"Ctrl+X in the revealed password",
         [&] {
             SelectRevealedPassword();
             if (!m_witness.PressCtrl('x')) {
                 return std::optional<std::string>();
             }
             EXPECT_TRUE(WaitFor([&] { return shown().empty(); }, 5)) << shown();
             return std::optional<std::string>(kPassword);
         },
         nullptr, true},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("before"));
        EXPECT_FALSE(Offers(kHint)) << "another program's copy carries no hint";

        const std::optional<std::string> offered = c.offer();
        if (!offered) {
            continue;
        }
        const std::string& password = *offered;
        const std::string target = c.target != nullptr ? c.target : ClipboardWitness::TextTarget();
        EXPECT_TRUE(Shows(kHint));
        EXPECT_TRUE(Offers(target));
        const testsupport::CommandResult hint = Read(kHint);
        EXPECT_EQ(hint.exitCode, 0);
        EXPECT_EQ(hint.out, "secret");

        // Nothing of it on PRIMARY, where a middle click would paste it; in
        // a Wayland session of its own nothing else is there either, but for
        // a selection in the password field, which reads as an empty text.
        EXPECT_FALSE(m_witness.Offers(kHint, true));
        if (c.selects) {
            EXPECT_EQ(m_witness.Read(ClipboardWitness::TextTarget(), true).out, "");
        } else if (ClipboardWitness::OnWayland()) {
            EXPECT_TRUE(m_witness.Targets(true).empty());
        }

        // The data itself still reads back whole.
        const testsupport::CommandResult data = Read(target);
        ASSERT_EQ(data.exitCode, 0);
        if (target == "image/png") {
            const std::string png = m_dir.File("clipboard.png");
            testsupport::WriteFile(png, data.out);
            EXPECT_EQ(testsupport::DecodeBarcode(png), password);
        } else {
            EXPECT_EQ(data.out, password);
            EXPECT_NE(m_witness.Read(ClipboardWitness::TextTarget(), true).out, password);
        }
    }
}

// ---------------------------------------------------------------------------
// The delay.

TEST_F(ClipboardHygieneTest, OurOfferIsClearedAfterTheDelay) {
    SetDelay(1);
    OpenFrame();
    struct Copy {
        const char* name;
        std::function<void()> copy;
        std::string target;
    };
    const Copy copies[] = {
        {"barcode", [this] { CopyBarcode(); }, "image/png"},
        {"revealed password copied", [this] { EditRevealedPassword(wxID_COPY); },
         ClipboardWitness::TextTarget()},
        {"revealed password cut", [this] { EditRevealedPassword(wxID_CUT); },
         ClipboardWitness::TextTarget()},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.name);
        c.copy();
        EXPECT_TRUE(Shows(c.target)) << "there until the delay has passed";
        EXPECT_TRUE(WaitFor([&] { return Targets().empty(); }, 10)) << "still offered";
        EXPECT_NE(Read(c.target).exitCode, 0);
    }
}

TEST_F(ClipboardHygieneTest, AnotherProgramsCopyOutlivesTheDelay) {
    SetDelay(1);
    OpenFrame();
    CopyBarcode();
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("the user's own copy"));
    Pass(2.5);
    EXPECT_EQ(Text(), "the user's own copy");
}

TEST_F(ClipboardHygieneTest, ANewOfferStartsTheDelayAfresh) {
    SetDelay(2);
    OpenFrame();
    CopyBarcode();
    Pass(1.2);
    CopyBarcode();
    Pass(1.2);  // past the first offer's delay, within the second's
    EXPECT_TRUE(Offers(kHint));
    EXPECT_TRUE(WaitFor([&] { return Targets().empty(); }, 10));
}

TEST_F(ClipboardHygieneTest, DelayZeroNeverClears) {
    SetDelay(0);
    OpenFrame();
    CopyBarcode();
    Pass(2.5);
    EXPECT_TRUE(Offers(kHint));
}

// ---------------------------------------------------------------------------
// The program's end.

/// Whether another program takes the clipboard after our copy, and whether
/// we have heard of it (the display server's event read) before we close.
enum class OtherCopy { kNone, kHeard, kNotHeardYet };

struct ExitCase {
    const char* name;
    int delay;
    OtherCopy other;
    bool hintAfterExit;         // our offer is still there
    const char* textAfterExit;  // what the text target then reads
    bool revealedPassword;      // the copy is the revealed password's, else the barcode's
};

TEST_F(ClipboardHygieneTest, ExitClearsOurOfferOrHandsItOver) {
    const ExitCase cases[] = {
        // Clearing on: nothing of ours survives the program.
        {"clearing on", 60, OtherCopy::kNone, false, "", false},
        // Clearing off: the offer stays for the clipboard manager to take.
        {"clearing off", 0, OtherCopy::kNone, true, "", false},
        // Someone else's copy is never touched, even one we have not heard of.
        {"another program's copy", 60, OtherCopy::kHeard, false, "kept", false},
        {"another program's copy not heard of yet", 60, OtherCopy::kNotHeardYet, false, "kept",
         false},
        // A copy of the revealed password goes like the barcode.
        {"revealed password, clearing on", 60, OtherCopy::kNone, false, "", true},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetDelay(c.delay);
        OpenFrame();
        if (c.revealedPassword) {
            EditRevealedPassword(wxID_COPY);
        } else {
            CopyBarcode();
        }
        if (c.other != OtherCopy::kNone) {
            ASSERT_NO_FATAL_FAILURE(m_witness.Copy("kept", c.other == OtherCopy::kNotHeardYet));
        }
        CloseFrame();
        if (!c.hintAfterExit) {
            // Read before our loop turns again: at the program's end it never does.
            const std::vector<std::string> now = m_witness.TargetsWhileWeDoNothing();
            EXPECT_EQ(std::count(now.begin(), now.end(), kHint), 0) << "at once";
        }
        EXPECT_EQ(Offers(kHint), c.hintAfterExit);
        EXPECT_EQ(Text(), c.textAfterExit);
    }
}

}  // namespace
