/*
 * Drives the password and caption fields of the main window and checks the result in the barcode,
 * the status bar and the stored settings. The fixture looks controls up by window ID on every
 * call, so no control pointer is held across a Restart. Text goes into whichever password field is
 * shown, and DecodeDisplay reads it back from the barcode.
 */
#include <string>

#include <wx/button.h>
#include <wx/config.h>
#include <wx/textctrl.h>

#include "core/settings/Setting.h"
#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"

using guitest::Click;
using guitest::GuiTest;
using guitest::WaitFor;

namespace {

class PasswordEntryTest : public GuiTest {
protected:
    wxTextCtrl* Masked() {
        return wxStaticCast(m_frame->FindWindow(ID_MASKED_PASSWORD), wxTextCtrl);
    }
    wxTextCtrl* Revealed() {
        return wxStaticCast(m_frame->FindWindow(ID_REVEALED_PASSWORD), wxTextCtrl);
    }
    wxButton* RevealButton() {
        return wxStaticCast(m_frame->FindWindow(ID_REVEAL_BUTTON), wxButton);
    }
    wxTextCtrl* Caption() { return wxStaticCast(m_frame->FindWindow(ID_CAPTION), wxTextCtrl); }

    // A missing key reads as false, so settings that were never written count as masked.
    bool StoredRevealed() {
        return wxConfigBase::Get()->ReadBool(Setting::kPasswordRevealed.key, false);
    }
};

TEST_F(PasswordEntryTest, NonAsciiPasswordsTravelAsUtf8AndCountCharacters) {
    OpenFrame();
    // The bytes spell "café €": six characters but nine bytes, as é takes two and € three. The
    // status must count the former.
    Masked()->SetValue(wxString::FromUTF8("caf\xC3\xA9 \xE2\x82\xAC"));
    EXPECT_EQ(StatusText(), "Unencrypted Password: 6 characters");
    EXPECT_EQ(DecodeDisplay(), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(PasswordEntryTest, RevealAndHideKeepTheTextAndSurviveARestart) {
    OpenFrame();
    Masked()->SetValue("s3cret");
    // Measured under the label "Reveal Password", to check below that the button does not shrink
    // when the label becomes "Hide Password".
    const wxSize buttonSize = RevealButton()->GetSize();

    Click(RevealButton());
    EXPECT_TRUE(Revealed()->IsShown());
    EXPECT_FALSE(Masked()->IsShown());
    EXPECT_EQ(Revealed()->GetValue(), "s3cret");
    EXPECT_EQ(Panel()->GetActivePasswordField(), Revealed());
    EXPECT_EQ(RevealButton()->GetLabel(), "Hide Password");
    EXPECT_GE(RevealButton()->GetSize().x, buttonSize.x);
    EXPECT_EQ(DecodeDisplay(), "s3cret");
    EXPECT_TRUE(StoredRevealed());

    Restart();
    EXPECT_TRUE(Revealed()->IsShown());
    EXPECT_FALSE(Masked()->IsShown());
    EXPECT_EQ(RevealButton()->GetLabel(), "Hide Password");
    // The password itself is never stored.
    EXPECT_EQ(Revealed()->GetValue(), "");
    EXPECT_EQ(testsupport::ReadFile(UserFile()).find("s3cret"), std::string::npos);

    // New text is needed, as the restart left the field empty.
    Revealed()->SetValue("again");
    Click(RevealButton());
    EXPECT_TRUE(Masked()->IsShown());
    EXPECT_FALSE(Revealed()->IsShown());
    EXPECT_EQ(Masked()->GetValue(), "again");
    EXPECT_EQ(RevealButton()->GetLabel(), "Reveal Password");
    EXPECT_EQ(DecodeDisplay(), "again");
    EXPECT_FALSE(StoredRevealed());

    Restart();
    EXPECT_TRUE(Masked()->IsShown());
    EXPECT_EQ(RevealButton()->GetLabel(), "Reveal Password");
}

TEST_F(PasswordEntryTest, CaptionRegeneratesOnlyWithAPasswordAndACaption) {
    OpenFrame();
    const wxString copyright = StatusText();
    Caption()->SetValue("front door");
    EXPECT_FALSE(Panel()->GetBarcodePanel()->HasImage());
    EXPECT_EQ(StatusText(), copyright);

    Masked()->SetValue("door");
    // With the image cleared by hand, only a regeneration caused by the caption can bring it back.
    Panel()->GetBarcodePanel()->ClearImage();
    Caption()->SetValue("back door");
    EXPECT_TRUE(Panel()->GetBarcodePanel()->HasImage());
    // The caption never enters the barcode.
    EXPECT_EQ(DecodeDisplay(), "door");

    // The password is still "door" here, so an image would mean that emptying the caption had
    // redrawn it.
    Panel()->GetBarcodePanel()->ClearImage();
    Caption()->SetValue("");
    EXPECT_FALSE(Panel()->GetBarcodePanel()->HasImage());
}

}  // namespace
