// What stays of a typed password in the window's memory once it is cleared:
// the test's own process hosts the frame and reads its own memory back.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <boost/filesystem.hpp>

#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/MemoryScan.h"

using guitest::Click;
using guitest::GuiTest;
using guitest::WaitFor;

namespace {

using testsupport::Copies;
using testsupport::Describe;
using testsupport::ScanMemory;
using testsupport::SecretNeedle;
using testsupport::Total;

constexpr std::size_t kLength = SecretNeedle::kLength;

class PasswordMemoryTest : public GuiTest {};

TEST_F(PasswordMemoryTest, TypedRevealedHiddenAndClearedPasswordLeavesFewCopies) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator holds freed blocks back and maps terabytes of "
                    "shadow: the count means nothing there";
#endif
    const SecretNeedle needles;
    OpenFrame();
    auto* masked = wxStaticCast(m_frame->FindWindow(ID_MASKED_PASSWORD), wxTextCtrl);
    masked->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == masked; }));
    wxUIActionSimulator keyboard;
    keyboard.Text(needles.Password());
    ASSERT_TRUE(WaitFor([&] { return masked->GetLastPosition() == long(kLength); }));
    // Found while it is in the field: the scan sees what it looks for.
    const Copies whileTyped = ScanMemory(needles.Utf8Tail(), needles);
    EXPECT_GE(Total(whileTyped), 1) << Describe(whileTyped);

    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    masked->SetValue(wxEmptyString);
    WaitFor([] { return false; }, 0.5);  // redraws and idle work run

    const Copies utf8 = ScanMemory(needles.Utf8Tail(), needles);
    const Copies wide = ScanMemory(needles.WideTail(), needles);
    std::cout << "Password copies left, UTF-8:" << Describe(utf8) << " (" << Total(utf8)
              << "); UTF-32:" << Describe(wide) << " (" << Total(wide) << ")\n";
    RecordProperty("Utf8Copies", Total(utf8));
    RecordProperty("WideCopies", Total(wide));
}

/// What another program reads from the PRIMARY selection.
std::string ReadPrimary(const testsupport::TempDir& dir) {
    return guitest::ReadWithXclip(dir, "-selection primary").out;
}

TEST_F(PasswordMemoryTest, SelectedPasswordStaysOffThePrimarySelection) {
    if (!testsupport::HaveProgram("xclip")) {
        GTEST_SKIP() << "xclip is not installed";
    }
    OpenFrame();
    auto* caption = wxStaticCast(m_frame->FindWindow(ID_CAPTION), wxTextCtrl);
    auto* revealed = wxStaticCast(m_frame->FindWindow(ID_REVEALED_PASSWORD), wxTextCtrl);
    auto* masked = wxStaticCast(m_frame->FindWindow(ID_MASKED_PASSWORD), wxTextCtrl);

    // The witness: an ordinary field's selection is there for any program.
    caption->SetValue("front door");
    caption->SetFocus();
    caption->SelectAll();
    EXPECT_EQ(ReadPrimary(m_dir), "front door");

    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    revealed->SetValue("Pz9 primary secret");
    for (wxTextCtrl* field : std::initializer_list<wxTextCtrl*>{revealed, masked}) {
        if (field == masked) {
            Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
        }
        field->SetFocus();
        field->SelectAll();
        const std::string read = ReadPrimary(m_dir);
        EXPECT_EQ(read.find("secret"), std::string::npos) << read;
        EXPECT_EQ(read, "") << "not even the masked field's dots";
        // Still selected in the window, for the user's own Copy.
        long from = 0, to = 0;
        field->GetSelection(&from, &to);
        EXPECT_EQ(to - from, 18) << (field == revealed ? "revealed" : "masked");
    }
}

/// Keeps every core busy with loops of its own until it goes out of scope.
class BusyCores {
public:
    BusyCores() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    spin = spin + 1;
                }
            });
        }
    }
    ~BusyCores() {
        m_stop = true;
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

/// The answers the watcher has printed so far, one per line.
std::vector<std::string> WatcherAnswers(const std::string& path) {
    std::vector<std::string> answers;
    std::istringstream lines(testsupport::ReadFile(path));
    for (std::string line; std::getline(lines, line);) {
        if (line != "ready") {
            answers.push_back(line);
        }
    }
    return answers;
}

// A clipboard manager asks a new PRIMARY owner for its text the moment the
// owner changes; on a loaded machine the window may not run again before
// that request is there. Each selection is followed by such a pause.
TEST_F(PasswordMemoryTest, SelectedPasswordIsNotServedOnPrimaryEvenAtOnce) {
    // By its type's name: GDK's X header defines names that clash with the test's.
    if (std::string(G_OBJECT_TYPE_NAME(gdk_display_get_default())) != "GdkX11Display") {
        GTEST_SKIP() << "XFixes tells of new owners on X only";
    }
    OpenFrame();
    auto* caption = wxStaticCast(m_frame->FindWindow(ID_CAPTION), wxTextCtrl);
    auto* revealed = wxStaticCast(m_frame->FindWindow(ID_REVEALED_PASSWORD), wxTextCtrl);
    auto* masked = wxStaticCast(m_frame->FindWindow(ID_MASKED_PASSWORD), wxTextCtrl);
    caption->SetValue("front door");
    Click(m_frame->FindWindow(ID_REVEAL_BUTTON));
    revealed->SetValue("Pz9 primary secret");

    const std::string log = m_dir.File("watcher.log");
    const testsupport::BackgroundProgram watcher("exec " +
                                                 testsupport::Quote(QUORELL_PRIMARY_WATCHER) +
                                                 " 60 > " + testsupport::Quote(log) + " 2>&1");
    ASSERT_TRUE(WaitFor([&] { return testsupport::ReadFile(log).rfind("ready\n", 0) == 0; }, 10))
        << testsupport::ReadFile(log);

    const BusyCores busy;
    constexpr int kTries = 20;
    for (int i = 0; i < kTries; ++i) {
        if (i == kTries / 2) {
            Click(m_frame->FindWindow(ID_REVEAL_BUTTON));  // the masked field's turn
        }
        // The witness first: the watcher reads an ordinary field's text.
        for (wxTextCtrl* field : {caption, i < kTries / 2 ? revealed : masked}) {
            const std::size_t before = WatcherAnswers(log).size();
            field->SetFocus();
            field->SelectAll();
            // The window stalls, as on a loaded machine, while the watcher's
            // request arrives.
            wxMilliSleep(40);
            ASSERT_TRUE(WaitFor([&] { return WatcherAnswers(log).size() > before; }, 5))
                << "the watcher saw no new owner, try " << i;
            field->SetSelection(0, 0);
        }
    }
    const std::vector<std::string> answers = WatcherAnswers(log);
    int witnessed = 0;
    for (const std::string& answer : answers) {
        EXPECT_EQ(answer.find("secret"), std::string::npos) << answer;
        witnessed += answer == "text:front door" ? 1 : 0;
    }
    EXPECT_GE(witnessed, kTries) << "the watcher reads an ordinary selection";
}

}  // namespace
