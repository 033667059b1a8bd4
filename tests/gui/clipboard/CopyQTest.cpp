// CopyQ, the clipboard manager, watching the clipboard while the program
// copies: what it keeps in its history of our secrets and of another
// program's copy, as it is and with the command the documentation gives for
// keeping marked secrets out.

#include <unistd.h>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/textctrl.h>

#include "core/settings/Setting.h"
#include "gui/ClipboardWitness.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/dialogs/PasswordGenerationDialog.h"
#include "gui/panel/MainPanel.h"
#include "support/BackgroundProgram.h"
#include "support/ExpectDialog.h"

namespace {

using namespace guitest;
using testsupport::ExpectDialog;

const char kPassword[] = "Kq7 copyq secret";
const char kWitness[] = "another program's copy";

class CopyQTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (ClipboardWitness::OnWayland() || !ClipboardWitness::Missing().empty() ||
            !testsupport::HaveProgram("copyq")) {
            GTEST_SKIP() << "needs copyq and xclip on X11";
        }
        wxConfigBase::Get()->Write(Setting::kClearClipboardSeconds.key, 0);
    }

    void TearDown() override {
        StopCopyQ();
        GuiTest::TearDown();
    }

    /// A fresh CopyQ with its own files and session name, so no other CopyQ
    /// and no earlier history is ever met.
    void StartCopyQ(int run) {
        const std::string name = std::to_string(getpid()) + "-" + std::to_string(run);
        const std::string home = m_dir.File("copyq-" + name);
        m_env = "env HOME=" + testsupport::Quote(home) +
                " XDG_CONFIG_HOME=" + testsupport::Quote(home + "/config") +
                " XDG_DATA_HOME=" + testsupport::Quote(home + "/data") +
                " XDG_CACHE_HOME=" + testsupport::Quote(home + "/cache") + " copyq -s q" + name +
                " ";
        m_server = std::make_unique<testsupport::BackgroundProgram>(
            m_env + "--start-server >" + testsupport::Quote(home + ".log") + " 2>&1");
        m_started = true;
        ASSERT_TRUE(WaitFor([&] { return CopyQ("count").exitCode == 0; }, 20))
            << "the CopyQ server did not start: " << testsupport::ReadFile(home + ".log");
    }

    void StopCopyQ() {
        if (m_started) {
            CopyQ("exit");
            m_server.reset();  // whatever did not exit
            m_started = false;
        }
    }

    testsupport::CommandResult CopyQ(const std::string& args) {
        return ReadWithProgram(m_dir, m_env + args);
    }

    int Count() {
        const testsupport::CommandResult r = CopyQ("count");
        return r.exitCode == 0 ? std::stoi("0" + r.out) : -1;
    }

    bool Recorded(const std::string& text) {
        for (int i = 0, n = Count(); i < n; ++i) {
            if (CopyQ("read " + std::to_string(i)).out == text) {
                return true;
            }
        }
        return false;
    }

    bool RecordedAnImage() {
        for (int i = 0, n = Count(); i < n; ++i) {
            if (CopyQ("read '?' " + std::to_string(i)).out.find("image/png") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    /// Waits until CopyQ has recorded one more item, or long enough that it
    /// would have.
    void Settle(int before, bool expectRecorded) {
        if (expectRecorded) {
            EXPECT_TRUE(WaitFor([&] { return Count() > before; }, 10));
        } else {
            WaitFor([] { return false; }, 2.5);
        }
    }

    std::string m_env;
    std::unique_ptr<testsupport::BackgroundProgram> m_server;
    bool m_started = false;
    ClipboardWitness m_witness{m_dir};
};

struct CopyQCase {
    const char* name;           // also the session's
    bool ignoreSecretsCommand;  // the documentation's command imported
    bool keepsSecrets;          // what CopyQ 6.4 then does with ours
};

TEST_F(CopyQTest, KeepsOurSecretsOnlyWithoutTheIgnoreCommand) {
    const std::string version = testsupport::Run("copyq --version 2>/dev/null").out;
    const CopyQCase cases[] = {
        // CopyQ 6.4 does not look at the hint by itself.
        {"installed", false, true},
        {"ignoring", true, false},
    };
    int runs = 0;
    for (const CopyQCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.ignoreSecretsCommand && version.find("CopyQ Clipboard Manager 6.") != 0) {
            continue;  // only CopyQ 6 is known to keep them
        }
        ASSERT_NO_FATAL_FAILURE(StartCopyQ(++runs));
        if (c.ignoreSecretsCommand) {
            const std::string command =
                testsupport::ReadFile(QUORELL_SOURCE_DIR "/docs/copyq-ignore-secrets.ini");
            ASSERT_EQ(CopyQ("eval 'setCommands(importCommands(arguments[1]))' " +
                            testsupport::Quote(command))
                          .exitCode,
                      0);
        }
        OpenFrame();

        int before = Count();
        m_witness.UserActs();
        Panel()->GetActivePasswordField()->SetValue(kPassword);
        Command(ID_COPY_BARCODE);
        Settle(before, c.keepsSecrets);

        before = Count();
        wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD),
                      ExpectDialog<PasswordGenerationDialog>([](PasswordGenerationDialog* d) {
                          Click(d->FindWindow(wxID_OK));  // copy box ticked by default
                          return wxID_OK;
                      }));
        const std::string generated = Panel()->GetActivePasswordField()->GetValue().utf8_string();
        Settle(before, c.keepsSecrets);

        ASSERT_NO_FATAL_FAILURE(m_witness.Copy(kWitness));
        EXPECT_TRUE(WaitFor([&] { return Recorded(kWitness); })) << "the witness is recorded";
        EXPECT_EQ(Recorded(generated), c.keepsSecrets);
        EXPECT_EQ(RecordedAnImage(), c.keepsSecrets);
        CloseFrame();
        StopCopyQ();
    }
}

}  // namespace
