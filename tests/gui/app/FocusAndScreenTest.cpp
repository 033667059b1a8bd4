// Tests that need the display to themselves: simulated keys go to whichever
// window has the focus, and screen grabs read whatever window is on top.
#include <functional>
#include <string>
#include <vector>

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "support/BarcodeWitness.h"

using guitest::BoundingBox;
using guitest::Click;
using guitest::GrabScreen;
using guitest::GuiTest;
using guitest::WaitFor;

namespace {

class FocusTest : public GuiTest {
protected:
    wxTextCtrl* Masked() {
        return wxStaticCast(m_frame->FindWindow(ID_MASKED_PASSWORD), wxTextCtrl);
    }
    wxTextCtrl* Revealed() {
        return wxStaticCast(m_frame->FindWindow(ID_REVEALED_PASSWORD), wxTextCtrl);
    }
    wxWindow* RevealButton() { return m_frame->FindWindow(ID_REVEAL_BUTTON); }

    void Focus(wxWindow* window) {
        m_frame->Raise();  // the display's input focus comes with it
        window->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == window; }));
    }

    /// Waits until the screen shows `text` in the display panel as a square
    /// of pure black and white pixels that `fits`; returns the last square seen.
    wxRect ShownBarcode(const std::string& text, const std::function<bool(const wxRect&)>& fits) {
        BarcodePanel* display = Panel()->GetBarcodePanel();
        wxRect square;
        const bool shown = WaitFor([&] {
            const std::string path = m_dir.File("screen.png");
            const wxImage screen = GrabScreen(display, path);
            square = BlackAndWhite(screen);
            return fits(square) && testsupport::DecodeBarcode(path) == text;
        });
        EXPECT_TRUE(shown) << "the screen never showed " << text << " as expected";
        return square;
    }

    static wxRect BlackAndWhite(const wxImage& image) {
        return BoundingBox(image, [](unsigned char r, unsigned char g, unsigned char b) {
            return (r == 0 || r == 255) && g == r && b == r;
        });
    }
};

TEST_F(FocusTest, EveryKeystrokeRedrawsTheBarcode) {
    OpenFrame();
    Focus(Masked());
    wxUIActionSimulator keyboard;
    const std::string typed = "Pw0rd!";
    for (size_t n = 1; n <= typed.size(); ++n) {
        const std::string prefix = typed.substr(0, n);
        keyboard.Text(typed.substr(n - 1, 1).c_str());
        ASSERT_TRUE(WaitFor([&] { return Masked()->GetValue() == prefix; })) << prefix;
        EXPECT_EQ(StatusText(), wxString::Format("Unencrypted Password: %d characters", int(n)));
        EXPECT_EQ(DecodeDisplay(), prefix);
    }
    // And the real window shows it, not only the panel's painting code.
    ShownBarcode(typed, [](const wxRect& square) { return !square.IsEmpty(); });

    // Emptying the field clears the barcode and its summary.
    Masked()->SetValue("");
    EXPECT_FALSE(Panel()->GetBarcodePanel()->HasImage());
    EXPECT_EQ(DecodeDisplay(), "");
    EXPECT_EQ(StatusText(), "");
}

TEST_F(FocusTest, BarcodeFillsTheLargestCentredSquareAfterResizing) {
    OpenFrame();
    Masked()->SetValue("resize me");
    BarcodePanel* display = Panel()->GetBarcodePanel();

    const wxSize sizes[] = {{600, 600}, {900, 650}, {640, 950}};
    for (const wxSize& frameSize : sizes) {
        m_frame->SetSize(frameSize);
        ASSERT_TRUE(WaitFor([&] { return m_frame->GetSize() == frameSize; }));
        const wxSize area = display->GetClientSize();
        SCOPED_TRACE(testing::Message() << area.x << "x" << area.y);
        // The largest square (one pixel less for some sizes), centred.
        const int side = std::min(area.x, area.y);
        const auto fits = [&](const wxRect& square) {
            return square.width >= side - 1 && square.width <= side &&
                   square.height == square.width &&
                   std::abs(square.x - (area.x - square.width) / 2) <= 1 &&
                   std::abs(square.y - (area.y - square.height) / 2) <= 1;
        };
        const wxRect square = ShownBarcode("resize me", fits);
        EXPECT_TRUE(fits(square)) << square.x << "," << square.y << " " << square.width << "x"
                                  << square.height;
    }
}

TEST_F(FocusTest, MaskedFieldStopsTypingAt2048Characters) {
    OpenFrame();
    const int limit = MainPanel::kMaskedPasswordLimit;
    ASSERT_EQ(limit, 2048);
    Masked()->SetValue(wxString('x', limit - 1));
    Focus(Masked());
    Masked()->SetInsertionPointEnd();

    wxUIActionSimulator keyboard;
    keyboard.Char('y');
    ASSERT_TRUE(WaitFor([&] { return Masked()->GetValue().length() == size_t(limit); }));
    // One more key is refused: the backspace after it takes the 'y' away.
    keyboard.Char('z');
    keyboard.Char(WXK_BACK);
    EXPECT_TRUE(WaitFor([&] { return Masked()->GetValue() == wxString('x', limit - 1); }))
        << "length " << Masked()->GetValue().length();

    // The revealed field has no limit, and hiding copies its text unchanged.
    Click(RevealButton());
    const wxString longer = wxString('q', 2500) + "!";
    Revealed()->SetValue(longer);
    Click(RevealButton());
    EXPECT_EQ(Masked()->GetValue(), longer);
    EXPECT_EQ(StatusText(), "Unencrypted Password: 2501 characters");
    EXPECT_TRUE(Panel()->IsBarcodeAvailable());

    // Once the text is back within the limit, typing is limited again.
    Masked()->Remove(limit, -1);
    Masked()->SetInsertionPointEnd();
    Masked()->WriteText("w");
    EXPECT_EQ(Masked()->GetValue().length(), size_t(limit));
}

TEST_F(FocusTest, EnterRegeneratesTheBarcode) {
    OpenFrame();
    Masked()->SetValue("enter");
    Panel()->GetBarcodePanel()->ClearImage();
    Focus(Masked());
    wxUIActionSimulator keyboard;
    keyboard.Char(WXK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return Panel()->GetBarcodePanel()->HasImage(); }));
    EXPECT_EQ(DecodeDisplay(), "enter");
}

TEST_F(FocusTest, AcceleratorsRunTheirCommands) {
    OpenFrame();
    wxTextCtrl* masked = Masked();
    masked->SetValue("accelerate");
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    std::vector<int> seen;
    const int ids[] = {ID_EXPORT_BARCODE, ID_PRINT_BARCODE, ID_COPY_BARCODE, ID_GENERATE_PASSWORD};
    // The commands stop here: behind them wait dialogs that no one would
    // answer. Their own tests run them.
    for (const int id : ids) {
        m_frame->Bind(
            wxEVT_MENU, [&seen](wxCommandEvent& event) { seen.push_back(event.GetId()); }, id);
    }
    Focus(masked);

    struct Key {
        int code;
        int modifiers;
        int id;
    };
    const Key keys[] = {{'S', wxMOD_CONTROL, ID_EXPORT_BARCODE},
                        {'P', wxMOD_CONTROL, ID_PRINT_BARCODE},
                        {'C', wxMOD_CONTROL | wxMOD_SHIFT, ID_COPY_BARCODE},
                        {'G', wxMOD_CONTROL, ID_GENERATE_PASSWORD}};
    wxUIActionSimulator keyboard;
    for (const Key& key : keys) {
        seen.clear();
        keyboard.Char(key.code, key.modifiers);
        EXPECT_TRUE(WaitFor([&] { return !seen.empty(); })) << key.id;
        EXPECT_EQ(seen, std::vector<int>{key.id});
    }
    EXPECT_EQ(masked->GetValue(), "accelerate");
}

}  // namespace
