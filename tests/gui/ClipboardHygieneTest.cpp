// What other programs see of the clipboard offers: every offer marked secret
// for clipboard managers, cleared after the preference's delay only while it
// is still ours, and cleared or handed over when the program ends. xclip on
// X11 and wl-clipboard on Wayland are the other program; the same cases run
// on both.

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/textctrl.h>

#include "core/settings/SettingsKeys.h"
#include "gui/ClipboardWitness.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/dialogs/PasswordGenerationDialog.h"
#include "gui/panel/MainPanel.h"
#include "support/BarcodeWitness.h"
#include "support/ExpectDialog.h"

namespace {

using namespace guitest;
using testsupport::ExpectDialog;
namespace K = SettingsKeys;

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

    void SetDelay(int seconds) { wxConfigBase::Get()->Write(K::kClearClipboardSeconds, seconds); }

    /// On Wayland the password is typed, keys and all; on X11 it is set.
    void CopyBarcode() {
        wxTextCtrl* field = Panel()->GetActivePasswordField();
        field->Clear();
        field->SetFocus();
        if (!m_witness.Type(kPassword)) {
            field->SetValue(kPassword);
        }
        ASSERT_TRUE(WaitFor([&] { return field->GetValue() == kPassword; }, 5))
            << "typed: " << field->GetValue();
        m_witness.UserActs();
        Command(ID_COPY_BARCODE);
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
    std::function<void()> offer;
    const char* target;  // the data's own target; null for the text target
};

TEST_F(ClipboardHygieneTest, EveryOfferCarriesTheHintBesideItsData) {
    OpenFrame();
    const OfferCase cases[] = {
        {"barcode", [this] { CopyBarcode(); }, "image/png"},
        {"generated password",
         [this] {
             m_witness.UserActs();
             wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD),
                           ExpectDialog<PasswordGenerationDialog>([](PasswordGenerationDialog* d) {
                               Click(d->FindWindow(wxID_OK));  // copy box ticked by default
                               return wxID_OK;
                           }));
         },
         nullptr},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("before"));
        EXPECT_FALSE(Offers(kHint)) << "another program's copy carries no hint";

        c.offer();
        const std::string target = c.target != nullptr ? c.target : ClipboardWitness::TextTarget();
        EXPECT_TRUE(Shows(kHint));
        EXPECT_TRUE(Offers(target));
        const testsupport::CommandResult hint = Read(kHint);
        EXPECT_EQ(hint.exitCode, 0);
        EXPECT_EQ(hint.out, "secret");

        // Nothing of it on PRIMARY, where a middle click would paste it; in
        // a Wayland session of its own nothing else is there either.
        EXPECT_FALSE(m_witness.Offers(kHint, true));
        if (ClipboardWitness::OnWayland()) {
            EXPECT_TRUE(m_witness.Targets(true).empty());
        }

        // The data itself still reads back whole.
        const testsupport::CommandResult data = Read(target);
        ASSERT_EQ(data.exitCode, 0);
        const std::string password = Panel()->GetActivePasswordField()->GetValue().utf8_string();
        if (target == "image/png") {
            const std::string png = m_dir.File("clipboard.png");
            testsupport::WriteFile(png, data.out);
            EXPECT_EQ(testsupport::DecodeBarcode(png), password);
        } else {
            EXPECT_EQ(data.out, password);
            EXPECT_EQ(password.size(), 64u);
            EXPECT_NE(m_witness.Read(ClipboardWitness::TextTarget(), true).out, password);
        }
    }
}

// ---------------------------------------------------------------------------
// The delay.

TEST_F(ClipboardHygieneTest, OurOfferIsClearedAfterTheDelay) {
    SetDelay(1);
    OpenFrame();
    CopyBarcode();
    EXPECT_TRUE(Shows("image/png")) << "there until the delay has passed";
    EXPECT_TRUE(WaitFor([&] { return Targets().empty(); }, 10)) << "still offered";
    EXPECT_NE(Read("image/png").exitCode, 0);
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

struct ExitCase {
    const char* name;
    int delay;
    bool otherProgramCopied;
    bool hintAfterExit;         // our offer is still there
    const char* textAfterExit;  // what the text target then reads
};

TEST_F(ClipboardHygieneTest, ExitClearsOurOfferOrHandsItOver) {
    const ExitCase cases[] = {
        // Clearing on: nothing of ours survives the program.
        {"clearing on", 60, false, false, ""},
        // Clearing off: the offer stays for the clipboard manager to take.
        {"clearing off", 0, false, true, ""},
        // Someone else's copy is never touched.
        {"another program's copy", 60, true, false, "kept"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetDelay(c.delay);
        OpenFrame();
        CopyBarcode();
        if (c.otherProgramCopied) {
            ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("kept"));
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
