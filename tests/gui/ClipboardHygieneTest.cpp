// What other programs see of the clipboard offers: every offer marked secret
// for clipboard managers, cleared after the preference's delay only while it
// is still ours, and cleared or handed over when the program ends. xclip is
// the other program.

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/textctrl.h>

#include "core/settings/SettingsKeys.h"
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
        if (!testsupport::HaveProgram("xclip")) {
            GTEST_SKIP() << "xclip is not installed";
        }
    }

    testsupport::CommandResult Read(const std::string& target) {
        return ReadWithXclip(m_dir, "-selection clipboard -t " + target);
    }

    /// The targets another program is offered; none while nobody owns the clipboard.
    std::vector<std::string> Targets() {
        const testsupport::CommandResult r = Read("TARGETS");
        std::vector<std::string> targets;
        std::istringstream lines(r.exitCode == 0 ? r.out : std::string());
        for (std::string line; std::getline(lines, line);) {
            targets.push_back(line);
        }
        return targets;
    }

    bool Offers(const std::string& target) {
        const std::vector<std::string> targets = Targets();
        return std::find(targets.begin(), targets.end(), target) != targets.end();
    }

    void SetDelay(int seconds) { wxConfigBase::Get()->Write(K::kClearClipboardSeconds, seconds); }

    void CopyBarcode() {
        Panel()->GetActivePasswordField()->SetValue(kPassword);
        Command(ID_COPY_BARCODE);
    }

    /// Another program takes the clipboard with `text`, as a user's copy there does.
    void OtherProgramCopies(const std::string& text) {
        testsupport::Run("printf %s " + testsupport::Quote(text) +
                         " | xclip -i -selection clipboard >/dev/null 2>&1");
        ASSERT_TRUE(WaitFor([&] { return Read("UTF8_STRING").out == text; }));
    }

    /// Lets `seconds` pass with the event loop running.
    static void Pass(double seconds) {
        WaitFor([] { return false; }, seconds);
    }
};

// ---------------------------------------------------------------------------
// Both offers: the data, plus the hint that keeps them out of histories.

struct OfferCase {
    const char* name;
    std::function<void()> offer;
    const char* target;  // the data's own target
};

TEST_F(ClipboardHygieneTest, EveryOfferCarriesTheHintBesideItsData) {
    OpenFrame();
    const OfferCase cases[] = {
        {"barcode", [this] { CopyBarcode(); }, "image/png"},
        {"generated password",
         [this] {
             wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD),
                           ExpectDialog<PasswordGenerationDialog>([](PasswordGenerationDialog* d) {
                               Click(d->FindWindow(wxID_OK));  // copy box ticked by default
                               return wxID_OK;
                           }));
         },
         "UTF8_STRING"},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("before"));
        EXPECT_FALSE(Offers(kHint)) << "another program's copy carries no hint";

        c.offer();
        EXPECT_TRUE(Offers(kHint));
        EXPECT_TRUE(Offers(c.target));
        const testsupport::CommandResult hint = Read(kHint);
        EXPECT_EQ(hint.exitCode, 0);
        EXPECT_EQ(hint.out, "secret");

        // The data itself still reads back whole.
        const testsupport::CommandResult data = Read(c.target);
        ASSERT_EQ(data.exitCode, 0);
        const std::string password = Panel()->GetActivePasswordField()->GetValue().utf8_string();
        if (std::string(c.target) == "image/png") {
            const std::string png = m_dir.File("clipboard.png");
            testsupport::WriteFile(png, data.out);
            EXPECT_EQ(testsupport::DecodeBarcode(png), password);
        } else {
            EXPECT_EQ(data.out, password);
            EXPECT_EQ(password.size(), 64u);
        }
    }
}

// ---------------------------------------------------------------------------
// The delay.

TEST_F(ClipboardHygieneTest, OurOfferIsClearedAfterTheDelay) {
    SetDelay(1);
    OpenFrame();
    CopyBarcode();
    EXPECT_TRUE(Offers("image/png")) << "there until the delay has passed";
    EXPECT_TRUE(WaitFor([&] { return Targets().empty(); }, 10)) << "still offered";
    EXPECT_NE(Read("image/png").exitCode, 0);
}

TEST_F(ClipboardHygieneTest, AnotherProgramsCopyOutlivesTheDelay) {
    SetDelay(1);
    OpenFrame();
    CopyBarcode();
    ASSERT_NO_FATAL_FAILURE(OtherProgramCopies("the user's own copy"));
    Pass(2.5);
    EXPECT_EQ(Read("UTF8_STRING").out, "the user's own copy");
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
    const char* textAfterExit;  // what UTF8_STRING then reads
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
        EXPECT_EQ(Offers(kHint), c.hintAfterExit);
        EXPECT_EQ(Read("UTF8_STRING").out, c.textAfterExit);
    }
}

}  // namespace
