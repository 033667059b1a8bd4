/*
 * Gives dialog tests a private settings store and plays the user's part. The fixture installs a
 * new wxFileConfig as the global store before a test and takes it out again afterwards. The
 * helpers for check boxes, sliders and spin controls first change the control and then send its
 * event, because setting those values from code sends none. RunModal queues the test's steps so
 * that they run inside the modal loop.
 */
#include "DialogTestSupport.h"

#include "support/ToolkitEnvironment.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

namespace dialogtest {

namespace {

/// The shared start-up; the dialogs' tests never fall back on a store in
/// the user's home folder.
class DialogToolkit : public testsupport::ToolkitEnvironment {
public:
    DialogToolkit() : ToolkitEnvironment("dialog_tests") {}

protected:
    void Started() override { wxConfigBase::DontCreateOnDemand(); }
    void Stopping() override { wxTheApp->OnExit(); }
};

// The initializer runs before main, so the environment is registered before RUN_ALL_TESTS, as
// GoogleTest requires; GoogleTest owns and deletes the object.
const ::testing::Environment* const kToolkit =
    ::testing::AddGlobalTestEnvironment(new DialogToolkit);

void Send(wxWindow* control, wxCommandEvent& event) {
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
}

}  // namespace

void DialogTest::SetUp() {
    m_file = m_dir.File("settings.conf");
    m_store = std::make_unique<wxFileConfig>("Quorell", "Kestrovane", m_file, wxString(),
                                             wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase::Set(m_store.get());
    m_log = std::make_unique<LogRecorder>();
}

void DialogTest::TearDown() {
    m_log.reset();
    // Set does not delete the store it replaces. Clearing the global pointer first means it never
    // refers to the store destroyed on the next line.
    wxConfigBase::Set(nullptr);
    m_store.reset();
}

std::string DialogTest::OnDisk(const char* key) const {
    // A second config object parses the file afresh, so values still waiting unflushed in m_store
    // do not show up here.
    wxFileConfig disk("Quorell", "Kestrovane", m_file, wxString(), wxCONFIG_USE_LOCAL_FILE);
    wxString value;
    if (!disk.Read(key, &value)) {
        return "<absent>";
    }
    return value.utf8_string();
}

void Click(wxCheckBox* box) {
    if (!box->IsEnabled()) {
        return;
    }
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(box->GetValue());
    Send(box, event);
}

void Click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    Send(button, event);
}

void Drag(wxSlider* slider, int value) {
    slider->SetValue(value);
    wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
    event.SetInt(slider->GetValue());
    Send(slider, event);
}

void Spin(wxSpinCtrl* spin, int value) {
    spin->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
    event.SetPosition(spin->GetValue());
    Send(spin, event);
}

int RunModal(wxDialog& dialog, std::function<void()> whileShown) {
    // Queued before ShowModal blocks; the pending call is handled once events are dispatched.
    // Without the IsModal check, a step that forgot to close the dialog would hang the run.
    dialog.CallAfter([&dialog, whileShown] {
        whileShown();
        if (dialog.IsModal()) {
            ADD_FAILURE() << "the dialog is still open";
            dialog.EndModal(wxID_ABORT);
        }
    });
    return dialog.ShowModal();
}

int ExpectMessage::OnInvoked(wxMessageDialog* dialog) const {
    EXPECT_EQ(dialog->GetMessage().utf8_string(), m_message.utf8_string());
    EXPECT_EQ(dialog->GetCaption().utf8_string(), m_caption.utf8_string());
    return wxID_OK;
}

}  // namespace dialogtest
