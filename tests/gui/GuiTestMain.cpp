// Runs the window tests inside one toolkit session: the toolkit is started
// once for the whole run (it cannot be started twice in a process), and every
// toolkit assertion fails the test that triggered it.

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>
#include <cstdlib>

#include <Magick++.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include "crypto/OpenSSLInitializer.h"
#include "gui/SimulatedPrinting.h"

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "toolkit assertion " << cond << " in " << func << " at " << file << ":" << line
                  << ": " << msg;
}

class ToolkitEnvironment : public testing::Environment {
public:
    void SetUp() override {
        wxApp::SetInstance(new TestApp);  // deleted by wxEntryCleanup
        static char name[] = "quorell_gui_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "cannot open the display";
        m_started = true;
        wxInitAllImageHandlers();
        Magick::InitializeMagick("");
        // No test may ever reach the system print dialog.
        guitest::InstallSimulatedPrinting();
        // The GUI log target would pop up message boxes at idle time.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxSetAssertHandler(&FailOnAssert);
    }

    void TearDown() override {
        if (m_started) {
            guitest::PrintJobs().clear();
            wxEntryCleanup();
            Magick::TerminateMagick();
        }
    }

private:
    OpenSSLInitializer m_openssl;
    bool m_started = false;
};

}  // namespace

int main(int argc, char** argv) {
    // GTK's accessibility bridge finds no bus on a virtual display and leaks
    // what it set up; the program started by the process test inherits this.
    setenv("NO_AT_BRIDGE", "1", 0);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new ToolkitEnvironment);
    return RUN_ALL_TESTS();
}
