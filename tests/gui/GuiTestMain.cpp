// Runs the window tests inside one toolkit session, with OpenSSL set up and
// printing simulated.

#include <gtest/gtest.h>

#include "core/crypto/OpenSSLInitializer.h"
#include "gui/SimulatedPrinting.h"
#include "support/ToolkitEnvironment.h"

namespace {

class WindowToolkit : public testsupport::ToolkitEnvironment {
public:
    WindowToolkit() : ToolkitEnvironment("quorell_gui_tests") {}

protected:
    // No test may ever reach the system print dialog.
    void Started() override { guitest::InstallSimulatedPrinting(); }
    void Stopping() override { guitest::PrintJobs().clear(); }

private:
    OpenSSLInitializer m_openssl;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new WindowToolkit);  // owned by the framework
    return RUN_ALL_TESTS();
}
