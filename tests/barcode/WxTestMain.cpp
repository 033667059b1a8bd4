// Test entry point for the toolkit side of the output pieces: a GUI
// application object without a window, the image handlers, ImageMagick, a
// settings store in memory and a log that writes to standard error instead
// of opening message boxes.

#include <Magick++.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sstream.h>

#include <memory>

#include <gtest/gtest.h>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs at build time, where there may be no display.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (!wxEntryStart(argc, argv)) {
        return 1;
    }
    int result = 1;
    if (wxTheApp->CallOnInit()) {
        wxLogStderr log;
        wxLog* const previous = wxLog::SetActiveTarget(&log);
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
