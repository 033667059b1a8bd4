#pragma once

#include <memory>
#include <vector>

#include <wx/image.h>
#include <wx/panel.h>

#include "core/barcode/PackedImage.h"

class wxDC;
class wxInputStream;

/// Shows the current barcode scaled to the largest square that fits the
/// panel, centred, with hard module edges; paints nothing while it has none.
class BarcodePanel : public wxPanel {
public:
    explicit BarcodePanel(wxWindow* parent);

    /// Clears, then decodes the stream, a 1-bit PNG as the encoder makes it;
    /// any other content gives false and an empty panel. Does not refresh.
    bool LoadImage(wxInputStream& stream);
    /// Drops the barcode. Does not refresh.
    void ClearImage();
    /// Whether the screen shows, while there is no barcode, the hint to type
    /// a password. Only painted on screen: Draw never shows it.
    void ShowHint(bool shown);
    bool IsHintShown() const { return hintShown; }
    /// The hint's text, in the window's language.
    static wxString HintText();

    /// Paints the barcode as OnPaint does, on any device context (a paint
    /// context, or a memory context over a bitmap of the panel's size).
    void Draw(wxDC& dc);

    /// Side of the square drawn for an iw x ih image on a w x h area; may
    /// come out one pixel short of min(w, h) through rounding.
    static int DrawnSide(double iw, double ih, double w, double h);

    bool HasImage() const { return packed.IsOk(); }

    /// A picture with nothing to do with keys: Tab passes it by.
    bool AcceptsFocusFromKeyboard() const override { return false; }
    /// Size of the barcode as decoded, unscaled; 0 while there is none.
    int ImageWidth() const { return packed.GetWidth(); }
    int ImageHeight() const { return packed.GetHeight(); }
    /// The barcode scaled by nearest neighbour to side x side pixels: what
    /// a paint shows, pixel for pixel.
    const wxImage& ScaledImage(int side);
    /// The dark pixels of the barcode as the last paint drew them, as
    /// boxes from the square's corner; kept while the image and side hold.
    using DarkBoxes = std::vector<PackedImage::Box>;
    std::shared_ptr<const DarkBoxes> GetDarkBoxes() const { return dark; }
    double GetScaledWidth() const { return scaledWidth; }
    double GetScaledHeight() const { return scaledHeight; }
    double GetOffsetX() const { return offsetX; }
    double GetOffsetY() const { return offsetY; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    // The barcode is kept packed (see PackedImage).
    PackedImage packed;
    // It is drawn as its dark boxes at scaledWidth, reused
    // while that side holds; the boxes cost the symbol's size, where a
    // scaled bitmap costs the panel's on every change (scaling, converting
    // and sending every pixel to the display server).
    std::shared_ptr<DarkBoxes> dark;
    wxImage scaled;  // ScaledImage's pixels, kept for their buffer
    double scaledWidth = -1.0;
    double scaledHeight = -1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    bool hintShown = true;

    wxDECLARE_EVENT_TABLE();
};
