#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "support/ExpectDialog.h"
#include "support/LogRecorder.h"
#include "support/TestSupport.h"

class wxCheckBox;
class wxDialog;
class wxFileConfig;
class wxSlider;
class wxSpinCtrl;
class wxWindow;

namespace dialogtest {

using testsupport::LogRecorder;

/// Every test runs against a private, empty settings file installed as the
/// toolkit's global store, with the log recorded.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    wxFileConfig& Store() { return *m_store; }
    /// What the settings file on disk holds for `key` (after the last flush),
    /// or "<absent>".
    std::string OnDisk(const char* key) const;
    LogRecorder& Log() { return *m_log; }

private:
    testsupport::TempDir m_dir;
    std::string m_file;
    std::unique_ptr<wxFileConfig> m_store;
    std::unique_ptr<LogRecorder> m_log;
};

// What a user's click or drag delivers: the new state, then the control's event.
/// Toggles an enabled check box; a disabled one ignores the click.
void Click(wxCheckBox* box);
void Click(wxWindow* button);
void Drag(wxSlider* slider, int value);
void Spin(wxSpinCtrl* spin, int value);

/// Shows `dialog` modally for real; once it is up, runs `whileShown`, which
/// must end it. Returns ShowModal's result (wxID_ABORT, with a failure, when
/// the dialog stayed open).
int RunModal(wxDialog& dialog, std::function<void()> whileShown);

/// Expects a message box with exactly this text and caption, and closes it with OK.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    ExpectMessage(wxString message, wxString caption)
        : m_message(std::move(message)), m_caption(std::move(caption)) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    wxString m_message;
    wxString m_caption;
};

using testsupport::ExpectDialog;

}  // namespace dialogtest
