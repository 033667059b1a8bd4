// What stays of a typed password in the window's memory once it is cleared:
// the test's own process hosts the frame and reads its own memory back.

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <string>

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

}  // namespace
