#include "support/ToolkitEnvironment.h"

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <utility>

#include "core/output/KeepMagickInMemory.h"

namespace testsupport {

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit assertion '" << cond << "' in " << func << ": " << msg;
}

}  // namespace

ToolkitEnvironment::ToolkitEnvironment(std::string programName) : m_name(std::move(programName)) {}

void ToolkitEnvironment::SetUp() {
    // No accessibility bus on a virtual display; its bridge would only leave
    // its connection behind for the leak checker. Programs the tests start
    // inherit this.
    wxSetEnv("NO_AT_BRIDGE", "1");
    wxApp::SetInstance(new TestApp);  // deleted by wxEntryCleanup
    // Only the name: the test framework's options are not the toolkit's.
    m_argv[0] = m_name.data();
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, m_argv)) << "cannot open the display";
    m_started = true;
    ASSERT_TRUE(wxTheApp->CallOnInit());
    wxInitAllImageHandlers();
    Magick::InitializeMagick(m_name.c_str());
    KeepMagickInMemory();
    // The GUI log target would pop up message boxes at idle time.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(&FailOnAssert);
    Started();
}

void ToolkitEnvironment::TearDown() {
    if (m_started) {
        Stopping();
        wxEntryCleanup();
        Magick::TerminateMagick();
    }
}

}  // namespace testsupport
