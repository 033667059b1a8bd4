#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "core/barcode/PngWriter.h"
#include "core/barcode/QRCodeEncoder.h"
#include "gui/GuiTestSupport.h"
#include "gui/display/BarcodePanel.h"
#include "support/TestNames.h"
#include "support/TestSupport.h"

using guitest::DecodeImage;

namespace {

const wxColour kBackground(200, 30, 30);

/// A display panel in a plain frame, and pictures of what it paints.
class DisplayTest : public testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "display");
        m_panel = new BarcodePanel(m_frame);
    }
    void TearDown() override { m_frame->Destroy(); }

    bool LoadPng(const unsigned char* data, size_t size) {
        wxMemoryInputStream stream(data, size);
        return m_panel->LoadImage(stream);
    }

    /// A square picture of the given side: black inside a one-pixel white
    /// ring, as the encoder writes it (a symbol of dark modules only, one
    /// pixel each, in a quiet zone of one).
    bool LoadSquare(int side) {
        std::vector<unsigned char> modules(std::size_t(side - 2) * (side - 2), 1);
        const QRcode symbol{1, side - 2, modules.data()};
        std::vector<unsigned char> png;
        return WriteQRCodePng(symbol, 1, 1, 72, &png) && LoadPng(png.data(), png.size());
    }

    /// Paints the panel on a w x h area of the test's background colour.
    wxImage Paint(int w, int h) {
        wxBitmap bitmap(w, h, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(kBackground));
            dc.Clear();
            m_panel->Draw(dc);
        }
        return bitmap.ConvertToImage();
    }

    /// Bounding box of the pixels that are not the background.
    static wxRect Painted(const wxImage& image) {
        return guitest::BoundingBox(image, [](unsigned char r, unsigned char g, unsigned char) {
            return r != kBackground.Red() || g != kBackground.Green();
        });
    }

    wxFrame* m_frame = nullptr;
    BarcodePanel* m_panel = nullptr;
    testsupport::TempDir m_dir;
};

struct FitCase {
    int imageSide;
    int width;
    int height;
    int side;
    double offsetX;
    double offsetY;
};

class DisplayFit : public DisplayTest, public testing::WithParamInterface<FitCase> {};

TEST_P(DisplayFit, LargestCentredSquare) {
    const FitCase& c = GetParam();
    ASSERT_TRUE(LoadSquare(c.imageSide));
    const wxRect painted = Painted(Paint(c.width, c.height));

    EXPECT_EQ(m_panel->GetScaledWidth(), c.side);
    EXPECT_EQ(m_panel->GetScaledHeight(), c.side);
    EXPECT_EQ(m_panel->GetOffsetX(), c.offsetX);
    EXPECT_EQ(m_panel->GetOffsetY(), c.offsetY);
    // On the pixels: that many columns and rows, starting at the offset
    // (a half-pixel offset lands on one of its two neighbours).
    EXPECT_EQ(painted.width, c.side);
    EXPECT_EQ(painted.height, c.side);
    EXPECT_LE(std::abs(painted.x - c.offsetX), 0.5);
    EXPECT_LE(std::abs(painted.y - c.offsetY), 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DisplayFit,
    testing::Values(FitCase{264, 400, 300, 300, 50.0, 0.0}, FitCase{264, 300, 400, 300, 0.0, 50.0},
                    FitCase{264, 517, 330, 330, 93.5, 0.0},
                    // Inexact division: one pixel short.
                    FitCase{232, 599, 401, 400, 99.5, 0.5}, FitCase{232, 401, 599, 400, 0.5, 99.5},
                    FitCase{264, 100, 100, 100, 0.0, 0.0}, FitCase{100, 640, 640, 640, 0.0, 0.0}),
    [](const testing::TestParamInfo<FitCase>& info) {
        const FitCase& c = info.param;
        return testsupport::CaseName("Image", c.imageSide, "_Panel", c.width, "x", c.height);
    });

TEST_F(DisplayTest, BarcodeKeepsHardModuleEdgesAtAnySize) {
    QRCodeEncoder encoder;
    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = 8;
    ASSERT_TRUE(encoder.Encode("hard edges", rendering));
    ASSERT_TRUE(LoadPng(encoder.GetPngData(), encoder.GetPngLength()));

    // Growing, shrinking, and an odd size with a half-pixel offset.
    const wxSize sizes[] = {{100, 100}, {600, 600}, {517, 330}, {173, 411}};
    for (const wxSize& size : sizes) {
        const wxImage image = Paint(size.x, size.y);
        const wxRect painted = Painted(image);
        std::set<int> shades;
        for (int y = painted.y; y < painted.GetBottom(); ++y) {
            for (int x = painted.x; x < painted.GetRight(); ++x) {
                shades.insert(image.GetRed(x, y));
                shades.insert(image.GetGreen(x, y));
            }
        }
        EXPECT_EQ(shades, (std::set<int>{0, 255})) << size.x << "x" << size.y;
        EXPECT_EQ(DecodeImage(image, m_dir.File("edges.png")), "hard edges")
            << size.x << "x" << size.y;
    }
}

TEST_F(DisplayTest, PackedBarcodeScalesExactlyAsTheToolkitWould) {
    // The barcode is kept packed and expanded by our own nearest-neighbour
    // scaling: the toolkit's scaling of the decoded PNG is the witness.
    QRCodeEncoder encoder;
    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = 8;
    ASSERT_TRUE(encoder.Encode(std::string(300, 'q'), rendering));
    ASSERT_TRUE(LoadPng(encoder.GetPngData(), encoder.GetPngLength()));
    wxMemoryInputStream stream(encoder.GetPngData(), encoder.GetPngLength());
    const wxImage decoded(stream, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(decoded.IsOk());

    const int width = decoded.GetWidth();
    for (int side = 1; side <= 2 * width + 3; ++side) {
        const wxImage ours = m_panel->ScaledImage(side);
        const unsigned char* pixels = ours.GetData();
        const std::size_t bytes = std::size_t(side) * side * 3;
        if (width % side == 0) {
            // Shrinking by a whole factor, the toolkit averages blocks and
            // greys the module edges; ours stays black and white.
            EXPECT_EQ(std::count_if(pixels, pixels + bytes,
                                    [](unsigned char v) { return v != 0 && v != 255; }),
                      0)
                << "side " << side;
            continue;
        }
        const wxImage toolkit = decoded.Scale(side, side, wxIMAGE_QUALITY_NEAREST);
        ASSERT_EQ(ours.GetSize(), toolkit.GetSize());
        ASSERT_EQ(std::memcmp(pixels, toolkit.GetData(), bytes), 0) << "side " << side;
    }
}

TEST_F(DisplayTest, PaintShowsTheScaledImagePixelForPixel) {
    // The barcode is drawn as boxes, never scaled to the panel: what lands
    // on the pixels is still the nearest-neighbour picture, uneven module
    // widths included, in the square the fit puts it.
    QRCodeEncoder encoder;
    QRCodeEncoder::Rendering rendering;
    rendering.moduleSize = 8;
    ASSERT_TRUE(encoder.Encode(std::string(120, 'p'), rendering));
    ASSERT_TRUE(LoadPng(encoder.GetPngData(), encoder.GetPngLength()));
    const wxSize sizes[] = {{173, 411}, {600, 600}, {517, 330}, {1900, 1480}, {401, 599}};
    for (const wxSize& size : sizes) {
        const wxImage painted = Paint(size.x, size.y);
        const int side = int(m_panel->GetScaledWidth());
        const wxImage expected = m_panel->ScaledImage(side);
        const wxImage square =
            painted.GetSubImage(wxRect(int(std::floor(m_panel->GetOffsetX())),
                                       int(std::floor(m_panel->GetOffsetY())), side, side));
        ASSERT_EQ(Painted(painted).GetSize(), wxSize(side, side)) << size.x << "x" << size.y;
        EXPECT_EQ(std::memcmp(square.GetData(), expected.GetData(), std::size_t(side) * side * 3),
                  0)
            << size.x << "x" << size.y;
    }
}

TEST_F(DisplayTest, UnchangedPaintReusesTheDarkBoxes) {
    QRCodeEncoder encoder;
    ASSERT_TRUE(encoder.SetText("reuse"));
    ASSERT_TRUE(LoadPng(encoder.GetPngData(), encoder.GetPngLength()));
    Paint(400, 300);
    const auto first = m_panel->GetDarkBoxes();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->empty());
    Paint(400, 300);
    EXPECT_EQ(m_panel->GetDarkBoxes(), first) << "laid out again on an unchanged paint";
    Paint(500, 300);  // wider, but the square's side stays 300
    EXPECT_EQ(m_panel->GetDarkBoxes(), first);
    Paint(500, 400);
    EXPECT_NE(m_panel->GetDarkBoxes(), first) << "kept a stale size";
    const auto larger = m_panel->GetDarkBoxes();
    ASSERT_TRUE(LoadPng(encoder.GetPngData(), encoder.GetPngLength()));
    Paint(500, 400);
    EXPECT_NE(m_panel->GetDarkBoxes(), larger) << "kept the boxes of the last barcode";
}

TEST_F(DisplayTest, EmptyPanelPaintsNothing) {
    EXPECT_FALSE(m_panel->HasImage());
    EXPECT_EQ(Painted(Paint(300, 200)), wxRect());

    ASSERT_TRUE(LoadSquare(50));
    EXPECT_NE(Painted(Paint(300, 200)), wxRect());
    m_panel->ClearImage();
    EXPECT_FALSE(m_panel->HasImage());
    EXPECT_EQ(Painted(Paint(300, 200)), wxRect());
    EXPECT_EQ(m_panel->GetScaledWidth(), 0.0);
    EXPECT_EQ(m_panel->GetOffsetX(), 0.0);
}

TEST_F(DisplayTest, AreaWithoutWidthOrHeightHasNoSquare) {
    EXPECT_EQ(BarcodePanel::DrawnSide(264, 264, 0, 300), 0);
    EXPECT_EQ(BarcodePanel::DrawnSide(264, 264, 300, 0), 0);
    EXPECT_EQ(BarcodePanel::DrawnSide(264, 264, 0, 0), 0);
}

TEST_F(DisplayTest, StreamThatIsNoImageLeavesThePanelEmpty) {
    ASSERT_TRUE(LoadSquare(50));
    const char text[] = "this is not an image";
    wxMemoryInputStream stream(text, sizeof text);
    EXPECT_FALSE(m_panel->LoadImage(stream));
    EXPECT_FALSE(m_panel->HasImage());
    EXPECT_EQ(Painted(Paint(300, 200)), wxRect());
}

TEST_F(DisplayTest, PngInAnotherFormatThanTheEncodersLeavesThePanelEmpty) {
    ASSERT_TRUE(LoadSquare(50));
    wxImage colour(50, 50);
    colour.SetRGB(wxRect(10, 10, 30, 30), 255, 255, 255);
    wxMemoryOutputStream out;
    ASSERT_TRUE(colour.SaveFile(out, wxBITMAP_TYPE_PNG));
    wxMemoryInputStream in(out);
    EXPECT_FALSE(m_panel->LoadImage(in));
    EXPECT_FALSE(m_panel->HasImage());
    EXPECT_EQ(Painted(Paint(300, 200)), wxRect());
}

}  // namespace
