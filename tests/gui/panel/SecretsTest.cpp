// The password goes only where the user sends it: never into a log record,
// the status bar, the settings or a file the user did not ask for.

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <boost/filesystem.hpp>

#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/SimulatedPrinting.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/dialogs/PasswordGenerationDialog.h"
#include "gui/dialogs/PasswordGenerationDialogLayout.h"
#include "gui/dialogs/PreferencesDialog.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/CryptoWitness.h"

using guitest::AnswerFileDialog;
using guitest::Click;
using guitest::GuiTest;

namespace {

namespace fs = boost::filesystem;

/// Generates a password without putting it on the clipboard.
class GenerateWithoutCopy
    : public wxExpectModalBase<PasswordGenerationDialog, GenerateWithoutCopy> {
protected:
    // SetValue alone sends no checkbox event, so the Click that follows is what can tell the
    // dialog of the change before OK is pressed.
    int OnInvoked(PasswordGenerationDialog* dialog) const override {
        auto* copy = wxStaticCast(dialog->FindWindow(ID_COPY_TO_CLIPBOARD), wxCheckBox);
        copy->SetValue(false);
        Click(copy);
        Click(dialog->FindWindow(wxID_OK));
        // The hook's return value becomes the result of ShowModal, so the caller goes on as if the
        // user had pressed OK.
        return wxID_OK;
    }
};

class ConfirmPreferences : public wxExpectModalBase<PreferencesDialog, ConfirmPreferences> {
protected:
    int OnInvoked(PreferencesDialog* dialog) const override {
        Click(dialog->FindWindow(wxID_OK));
        return wxID_OK;
    }
};

/// Every message, debug and trace ones included, while it lives.
class LogEverything {
public:
    // Level and verbosity belong to the whole process, so the old values are kept here and put
    // back by the destructor.
    LogEverything() : m_level(wxLog::GetLogLevel()), m_verbose(wxLog::GetVerbose()) {
        wxLog::SetLogLevel(wxLOG_Max);
        wxLog::SetVerbose(true);
    }
    ~LogEverything() {
        wxLog::SetLogLevel(m_level);
        wxLog::SetVerbose(m_verbose);
    }
    // A copy would restore the same global state a second time, at a moment of its own.
    LogEverything(const LogEverything&) = delete;
    LogEverything& operator=(const LogEverything&) = delete;

private:
    wxLogLevel m_level;
    bool m_verbose;
};

class SecretsTest : public GuiTest {
protected:
    void Export(const std::string& path, int answer = wxID_OK) {
        wxTEST_DIALOG(Command(ID_EXPORT_BARCODE), AnswerFileDialog(path, answer));
        wxTheApp->ProcessIdle();  // the dialog goes at idle time
    }
    /// The status bar after each step: counts, never the text.
    void CheckStatus(const char* step) {
        // regex_match must cover the whole text, so one stray word beside the counts fails the
        // check. The first form is for a plain barcode, the second for a sealed one.
        static const std::regex kCounts(
            "Unencrypted Password: [0-9]+ characters|"
            "Password: [0-9]+ characters, CMS Data: [0-9]+ bytes");
        const std::string status = StatusText().utf8_string();
        EXPECT_TRUE(std::regex_match(status, kCounts)) << step << ": " << status;
    }
};

TEST_F(SecretsTest, PasswordStaysOutOfLogsStatusBarAndUnaskedFiles) {
    // Stands before OpenFrame so that messages logged while the window opens are included, and
    // lasts to the end of the test.
    const LogEverything everything;
    // The list of jobs is shared beyond this test, so it is emptied here and again at the end; the
    // count of two below depends on it.
    guitest::PrintJobs().clear();
    wxConfigBase::Get()->Write(Setting::kDumpCms.key, true);
    wxConfigBase::Get()->Write(Setting::kDumpCmsDirectory.key, wxString(m_dir.File("dumps")));
    const std::string typed = "Zq-7 secret pw";
    fs::create_directory(m_dir.File("exports"));
    OpenFrame();
    wxStaticCast(m_frame->FindWindow(ID_CAPTION), wxTextCtrl)->SetValue("Wi-Fi");

    Panel()->GetActivePasswordField()->SetValue(wxString::FromUTF8(typed));
    CheckStatus("typed");
    // The two clicks show the password and mask it again, with the status bar checked in the
    // revealed state between them.
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    CheckStatus("revealed");
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    Command(ID_COPY_BARCODE);
    Export(m_dir.File("exports/plain.png"));
    // Failures are logged: with the path, never the password.
    Export("/proc/self/plain.png");
    // Cancelling must log no error: the list of expected errors below has room for the /proc
    // failure alone.
    Export(m_dir.File("exports/cancelled.png"), wxID_CANCEL);
    Command(ID_PRINT_BARCODE);
    CheckStatus("plain barcode out");

    AnswerFileDialog certificate(cryptotest::Fixture("rsa-cert.pem"));
    wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)), certificate);
    SetEncrypt(true);
    CheckStatus("sealed");
    Export(m_dir.File("exports/sealed.png"));
    // Sealed, the code is too fine for an inch: the question names sizes only.
    guitest::MessageSeen question;
    wxTEST_DIALOG(Command(ID_PRINT_BARCODE), guitest::AnswerMessageBox(wxID_YES, &question));
    const wxString asked = question.message + question.extended;
    EXPECT_TRUE(asked.Contains(" mm")) << asked;
    EXPECT_FALSE(asked.Contains(wxString::FromUTF8(typed))) << asked;
    ASSERT_TRUE(fs::exists(m_dir.File("dumps/sealed.bin"))) << "the dump the settings ask for";
    SetEncrypt(false);

    wxTEST_DIALOG(Command(ID_GENERATE_PASSWORD), GenerateWithoutCopy());
    const std::string generated = Panel()->GetActivePasswordField()->GetValue().utf8_string();
    // The size is asserted before any search: an empty string is found at position 0 of every
    // text, which would make the searches below meaningless.
    ASSERT_EQ(generated.size(), 64u);
    CheckStatus("generated");
    wxTEST_DIALOG(Command(wxID_PREFERENCES), ConfirmPreferences());
    // The window is closed before the files are read, so whatever closing it writes is searched as
    // well.
    CloseFrame();
    // One job from the plain barcode and one from the sealed one, which shows that both print
    // commands ran.
    ASSERT_EQ(guitest::PrintJobs().size(), 2u);

    const std::vector<wxString> expectedErrors = {
        "Unable to save to /proc/self/plain.png.\n" +
        wxString(testsupport::CreateRefusal("/proc/self"))};
    // The match is exact, so neither the cancelled export nor the printing may add an error of its
    // own.
    ASSERT_EQ(m_log->Errors(), expectedErrors);
    // Goes through the records of all levels, not only the errors compared above, as a debug or
    // trace message could carry the password too.
    for (const guitest::LogRecorder::Record& record : m_log->Records()) {
        const std::string message = record.message.utf8_string();
        EXPECT_EQ(message.find(typed), std::string::npos) << message;
        EXPECT_EQ(message.find(generated), std::string::npos) << message;
    }
    // The settings, the exports and the dump: none holds either text.
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(m_dir.Path()), end; it != end; ++it) {
        // Directories have no content to read; the iterator still descends into them.
        if (!fs::is_regular_file(it->path())) {
            continue;
        }
        files.push_back(it->path().string());
        const std::string content = testsupport::ReadFile(it->path().string());
        EXPECT_EQ(content.find(typed), std::string::npos) << it->path();
        EXPECT_EQ(content.find(generated), std::string::npos) << it->path();
    }
    // Guards against a search that passes because it found nothing to read.
    EXPECT_GE(files.size(), 4u) << "settings, two exports and the dump";
    guitest::PrintJobs().clear();
}

}  // namespace
