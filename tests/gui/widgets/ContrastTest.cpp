// Text on the window is readable in the theme it runs in: the encryption
// status on each of its colours and the empty barcode area's hint, measured
// from the pixels the X server shows. The suite runs again under a dark
// theme (GTK_THEME=Adwaita:dark) from the build's test list.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include <wx/stattext.h>
#include <wx/testing.h>

#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"
#include "gui/display/BarcodePanel.h"
#include "gui/panel/MainPanel.h"
#include "gui/panel/MainPanelLayout.h"
#include "gui/widgets/Contrast.h"

using guitest::AnswerFileDialog;
using guitest::Click;
using guitest::GrabScreen;
using guitest::GuiTest;
using guitest::WaitFor;
using testsupport::Quote;

namespace {

bool DarkThemeAsked() {
    const char* theme = std::getenv("GTK_THEME");
    return theme != nullptr && std::string(theme).find(":dark") != std::string::npos;
}

/// The colour most pixels of `image` have (the background) and the one
/// that contrasts with it most (the text's own colour, where a stroke
/// covers a whole pixel).
struct Measured {
    wxColour background, text;
    double Ratio() const { return ContrastRatio(background, text); }
};

Measured Measure(const wxImage& image) {
    std::map<std::tuple<int, int, int>, int> counts;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            ++counts[{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)}];
        }
    }
    Measured m;
    int most = 0;
    for (const auto& [rgb, n] : counts) {
        if (n > most) {
            most = n;
            m.background = wxColour(std::get<0>(rgb), std::get<1>(rgb), std::get<2>(rgb));
        }
    }
    m.text = m.background;
    for (const auto& [rgb, n] : counts) {
        const wxColour c(std::get<0>(rgb), std::get<1>(rgb), std::get<2>(rgb));
        if (ContrastRatio(m.background, c) > m.Ratio()) {
            m.text = c;
        }
    }
    return m;
}

class Contrast : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        OpenFrame();
        // The run is in the theme it claims: the window's own background
        // is dark exactly when a dark theme was asked for.
        // An X window not yet drawn is black.
        const wxColour back = MeasureOnScreen(Panel(), "window", [](const Measured& seen) {
                                  return seen.background != *wxBLACK;
                              }).background;
        EXPECT_EQ(ContrastRatio(back, *wxBLACK) < ContrastRatio(back, *wxWHITE), DarkThemeAsked());
    }

    /// What the screen shows of `window` once `ready` holds on its pixels.
    Measured MeasureOnScreen(wxWindow* window, const std::string& name,
                             const std::function<bool(const Measured&)>& ready) {
        Measured m;
        WaitFor([&] {
            const wxImage screen = GrabScreen(window, m_dir.File(name + ".png"));
            if (!screen.IsOk()) {
                return false;
            }
            m = Measure(screen);
            return ready(m);
        });
        std::printf("%s theme, %s: text #%02x%02x%02x on #%02x%02x%02x, contrast %.2f:1\n",
                    DarkThemeAsked() ? "dark" : "light", name.c_str(), m.text.Red(), m.text.Green(),
                    m.text.Blue(), m.background.Red(), m.background.Green(), m.background.Blue(),
                    m.Ratio());
        return m;
    }

    /// A self-signed device certificate made by openssl with `extensions`.
    std::string Certificate(const std::string& extensions) {
        const std::string cert = m_dir.File("device.pem");
        EXPECT_EQ(testsupport::Run("openssl req -config /dev/null -x509 -nodes -days 30 -subj "
                                   "/CN=device -newkey rsa:2048 " +
                                   extensions + " -keyout " + Quote(m_dir.File("key.pem")) +
                                   " -out " + Quote(cert) + " 2>/dev/null")
                      .exitCode,
                  0);
        return cert;
    }
};

struct StatusCase {
    const char* name;
    wxColour colour;         // what the status means, kept
    std::string extensions;  // of the certificate chosen; none chosen when empty
};

class StatusContrast : public Contrast, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusContrast, TextReadsOnTheStatusColour) {
    const StatusCase& c = GetParam();
    SetEncrypt(true);
    if (!c.extensions.empty()) {
        const std::string cert = Certificate(c.extensions);
        wxTEST_DIALOG(Click(m_frame->FindWindow(ID_CHOOSE_CERTIFICATE)), AnswerFileDialog(cert));
    }
    wxWindow* label = m_frame->FindWindow(ID_ENCRYPTION_STATUS);
    const Measured m = MeasureOnScreen(label, c.name, [&](const Measured& seen) {
        return seen.background == c.colour && seen.text != seen.background;
    });
    EXPECT_EQ(m.background.GetAsString(wxC2S_HTML_SYNTAX), c.colour.GetAsString(wxC2S_HTML_SYNTAX));
    EXPECT_GE(m.Ratio(), kReadableContrast);
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusContrast,
                         testing::Values(StatusCase{"RedCannotSeal", guitest::kStatusRed, ""},
                                         StatusCase{"GreenWillSeal", guitest::kStatusGreen,
                                                    "-addext keyUsage=keyEncipherment"},
                                         StatusCase{"AmberSealsWithAWarning", wxColour(255, 191, 0),
                                                    "-addext keyUsage=digitalSignature"}),
                         [](const testing::TestParamInfo<StatusCase>& info) {
                             return info.param.name;
                         });

TEST_F(Contrast, EmptyAreaHintReads) {
    BarcodePanel* display = Panel()->GetBarcodePanel();
    ASSERT_TRUE(display->IsHintShown());
    const Measured m = MeasureOnScreen(
        display, "hint", [](const Measured& seen) { return seen.text != seen.background; });
    EXPECT_GE(m.Ratio(), kReadableContrast);
}

TEST(ContrastRatio, FollowsTheWcagFormula) {
    EXPECT_NEAR(ContrastRatio(*wxBLACK, *wxWHITE), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(*wxWHITE, *wxBLACK), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(wxColour(255, 0, 0), *wxBLACK), 5.25, 0.01);
    EXPECT_NEAR(ContrastRatio(wxColour(118, 118, 118), *wxWHITE), 4.54, 0.01);
    EXPECT_DOUBLE_EQ(ContrastRatio(wxColour(40, 90, 200), wxColour(40, 90, 200)), 1.0);
}

TEST(ReadableOn, KeepsAReadableColourAndDarkensOrLightensAFaintOne) {
    EXPECT_EQ(ReadableOn(*wxWHITE, wxColour(40, 40, 40)), wxColour(40, 40, 40));
    const wxColour grey(160, 160, 160);
    const wxColour onWhite = ReadableOn(*wxWHITE, grey);
    EXPECT_GE(ContrastRatio(*wxWHITE, onWhite), kReadableContrast);
    EXPECT_LT(onWhite.Red(), grey.Red());
    EXPECT_GT(onWhite.Red(), 0);  // still a grey, not black
    const wxColour onDark = ReadableOn(wxColour(36, 36, 36), grey);
    EXPECT_GE(ContrastRatio(wxColour(36, 36, 36), onDark), kReadableContrast);
}

}  // namespace
