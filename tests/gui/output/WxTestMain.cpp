// Test entry point for the toolkit side of the output pieces: the toolkit
// as every toolkit test program starts it, and a settings store in memory.

#include <memory>

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "support/ToolkitEnvironment.h"

namespace {

class OutputToolkit : public testsupport::ToolkitEnvironment {
public:
    OutputToolkit() : ToolkitEnvironment("output_ui_tests") {}

protected:
    void Started() override {
        wxStringInputStream empty("");
        wxConfigBase::Set(std::make_unique<wxFileConfig>(empty).release());
    }
    void Stopping() override { std::unique_ptr<wxConfigBase> config(wxConfigBase::Set(nullptr)); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new OutputToolkit);  // owned by the framework
    return RUN_ALL_TESTS();
}
