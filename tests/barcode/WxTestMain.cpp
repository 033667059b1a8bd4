// Test entry point for the toolkit side of the output pieces: a GUI
// application object without a window, the image handlers, ImageMagick, a
// settings store in memory and a log that writes to standard error instead
// of opening message boxes.

// Before Magick++, whose headers would otherwise declare assert() inside
// their own namespace.
#include <cassert>

#include <Magick++.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/utils.h>

#include <memory>

#include <gtest/gtest.h>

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

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs at build time, where there may be no display.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // No accessibility bus on a virtual display; its bridge would only leave
    // its connection behind for the leak checker.
    wxSetEnv("NO_AT_BRIDGE", "1");
    if (!wxEntryStart(argc, argv)) {
        return 1;
    }
    int result = 1;
    if (wxTheApp->CallOnInit()) {
        wxLogStderr log;
        wxLog* const previous = wxLog::SetActiveTarget(&log);
        wxSetAssertHandler(FailOnAssert);
        wxInitAllImageHandlers();
        Magick::InitializeMagick(*argv);
        wxStringInputStream empty("");
        wxConfigBase::Set(std::make_unique<wxFileConfig>(empty).release());

        result = RUN_ALL_TESTS();

        std::unique_ptr<wxConfigBase> config(wxConfigBase::Set(nullptr));
        Magick::TerminateMagick();
        wxLog::SetActiveTarget(previous);
    }
    wxEntryCleanup();
    return result;
}
