// Runs the benchmarks inside a started toolkit, since the display panel and
// the printout are toolkit objects.

#include <cassert>

#include <benchmark/benchmark.h>

#include <Magick++.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/init.h>

#include "core/crypto/OpenSSLInitializer.h"

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    OpenSSLInitializer openssl;
    wxApp::SetInstance(new BenchApp);  // deleted by wxEntryCleanup
    if (!wxEntryStart(argc, argv)) {
        return 1;
    }
    wxInitAllImageHandlers();
    Magick::InitializeMagick("");
    // An empty in-memory store: every print setting at its default.
    delete wxConfigBase::Set(new wxFileConfig(wxEmptyString, wxEmptyString, wxEmptyString,
                                              wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return 0;
}
