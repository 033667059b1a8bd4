#pragma once

#include <string>

#include <gtest/gtest.h>

namespace testsupport {

/// Starts the toolkit once for the whole test program (it cannot be started
/// twice in a process), on the display the test command provides: an
/// application object without a window, the image handlers, ImageMagick, a
/// log that writes to standard error instead of opening message boxes, and
/// every toolkit assertion failing the test that triggered it.
class ToolkitEnvironment : public testing::Environment {
public:
    explicit ToolkitEnvironment(std::string programName);

    void SetUp() override;
    void TearDown() override;

protected:
    /// What a test program adds once the toolkit runs.
    virtual void Started() {}
    /// Takes that away again, while the toolkit still runs.
    virtual void Stopping() {}

private:
    std::string m_name;
    char* m_argv[2] = {nullptr, nullptr};
    bool m_started = false;
};

}  // namespace testsupport
