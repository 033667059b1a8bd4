// The tool bar's pictures on a display at twice the scale (GDK_SCALE=2, a
// run of its own in the build's test list): drawn from pictures of that
// size, not 48-pixel ones doubled pixel for pixel.
#include <algorithm>
#include <string>
#include <utility>

#include <wx/toolbar.h>

#include "gui/GuiTestSupport.h"
#include "gui/app/QuorellMainFrame.h"

using guitest::GrabScreen;
using guitest::GuiTest;
using guitest::WaitFor;

namespace {

class ScaledToolBar : public GuiTest {};

TEST_F(ScaledToolBar, PicturesAreDrawnAtTheDisplaysOwnResolution) {
    OpenFrame();
    if (m_frame->GetContentScaleFactor() < 2) {
        GTEST_SKIP() << "needs a display at twice the scale";
    }
    wxToolBar* tools = m_frame->GetToolBar();
    ASSERT_NE(tools, nullptr);
    // The pictures are the tool bar's coloured pixels (its text is grey):
    // doubled, every aligned 2 x 2 block of them is one colour.
    int coloured = 0, mixed = 0;
    WaitFor([&] {
        const wxImage screen = GrabScreen(tools, m_dir.File("tools.png"));
        coloured = mixed = 0;
        for (int y = 0; y + 1 < screen.GetHeight(); y += 2) {
            for (int x = 0; x + 1 < screen.GetWidth(); x += 2) {
                bool allColoured = true, same = true;
                for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                    const int r = screen.GetRed(x + dx, y + dy);
                    const int g = screen.GetGreen(x + dx, y + dy);
                    const int b = screen.GetBlue(x + dx, y + dy);
                    allColoured = allColoured && std::max({r, g, b}) - std::min({r, g, b}) > 60;
                    same = same && r == screen.GetRed(x, y) && g == screen.GetGreen(x, y) &&
                           b == screen.GetBlue(x, y);
                }
                coloured += allColoured ? 1 : 0;
                mixed += allColoured && !same ? 1 : 0;
            }
        }
        return coloured > 200;
    });
    ASSERT_GT(coloured, 200) << "no tool pictures on screen";
    // Edges drawn at the device's resolution fall inside blocks.
    EXPECT_GT(mixed, coloured / 20) << mixed << " of " << coloured << " blocks";
}

}  // namespace
