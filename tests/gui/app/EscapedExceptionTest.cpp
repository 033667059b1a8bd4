#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <wx/string.h>

#include "gui/app/EscapedException.h"
#include "support/LogRecorder.h"

namespace {

// What an exception that escaped an event handler leaves the user with: one
// error, which the toolkit's log shows in a message box.
TEST(EscapedExceptionTest, IsReportedOnceWithItsReason) {
    const struct {
        const char* name;
        void (*raise)();
        const char* shown;
    } cases[] = {
        {"a library's exception", [] { throw std::invalid_argument("random source failed"); },
         "Quorell stopped an operation that failed unexpectedly: random source failed"},
        {"anything else", [] { throw 42; },
         "Quorell stopped an operation that failed unexpectedly: an error of unknown kind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogRecorder log;
        try {
            c.raise();
        } catch (...) {
            ReportEscapedException();
        }
        EXPECT_EQ(log.Errors(), std::vector<wxString>{c.shown});
    }
}

}  // namespace
