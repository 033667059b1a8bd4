#include "gui/display/BarcodePanel.h"

#include <cmath>
#include <memory>
#include <optional>

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/intl.h>
#include <wx/mstream.h>
#include <wx/settings.h>
#include <wx/stream.h>

#include "gui/output/DcGraphics.h"
#include "gui/widgets/Contrast.h"

wxBEGIN_EVENT_TABLE(BarcodePanel, wxPanel)
    EVT_PAINT(BarcodePanel::OnPaint)
    EVT_SIZE(BarcodePanel::OnSize)
wxEND_EVENT_TABLE()

BarcodePanel::BarcodePanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel") {}

bool BarcodePanel::LoadImage(wxInputStream& stream) {
    ClearImage();
    // The workflow hands over a memory stream: its bytes are read in place.
    // Any other stream is gathered into memory first.
    std::optional<wxMemoryOutputStream> gathered;
    const wxStreamBuffer* buffer = nullptr;
    if (auto* memory = dynamic_cast<wxMemoryInputStream*>(&stream)) {
        buffer = memory->GetInputStreamBuffer();
    } else {
        gathered.emplace();
        gathered->Write(stream);
        buffer = gathered->GetOutputStreamBuffer();
    }
    const auto* start = static_cast<const unsigned char*>(buffer->GetBufferStart());
    const auto* data = static_cast<const unsigned char*>(buffer->GetBufferPos());
    const std::size_t length = buffer->GetBufferSize() - static_cast<std::size_t>(data - start);
    // The encoder makes nothing but 1-bit PNG.
    return packed.DecodePng(data, length);
}

void BarcodePanel::ClearImage() {
    packed.Clear();
    scaledWidth = 0.0;
    scaledHeight = 0.0;
    offsetX = 0.0;
    offsetY = 0.0;
}

int BarcodePanel::DrawnSide(double iw, double ih, double w, double h) {
    // The larger of the two shrink factors decides; the division is kept
    // exactly as it is, inexact results included.
    const double a = ih / h;
    const double b = iw / w;
    const double q = a > b ? a : b;
    const double side = std::floor(iw / q);
    return side >= 1.0 && std::isfinite(side) ? static_cast<int>(side) : 0;
}

void BarcodePanel::Draw(wxDC& dc) {
    const DcGraphics graphics(dc);
    wxGraphicsContext* gc = graphics.Get();
    if (gc == nullptr) {
        return;
    }
    const wxSize size = dc.GetSize();
    const double w = size.GetWidth();
    const double h = size.GetHeight();
    if (!HasImage() || w <= 0.0 || h <= 0.0) {
        return;
    }
    const int side = DrawnSide(ImageWidth(), ImageHeight(), w, h);
    if (side < 1) {
        return;
    }
    offsetX = side < w ? (w - side) * 0.5 : 0.0;
    offsetY = side < h ? (h - side) * 0.5 : 0.0;
    const bool sameSide = scaledWidth == side;
    scaledWidth = side;
    scaledHeight = side;
    // The offsets may be half pixels, and cairo blends what is drawn there
    // with its neighbours: draw on whole pixels so every module edge stays
    // hard.
    const double left = std::floor(offsetX);
    const double top = std::floor(offsetY);
    if (!dark || !sameSide) {
        // The boxes' buffer is kept unless someone still holds the old ones.
        if (!dark || dark.use_count() != 1) {
            dark = std::make_shared<DarkBoxes>();
        }
        packed.DarkBoxes(side, side, *dark);
    }
    // Boxes on whole pixels come out hard at any antialiasing; left on, it
    // lets cairo send them to the display server as plain rectangles
    // rather than as trapezoids for it to rasterise.
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(*wxWHITE_BRUSH);
    gc->DrawRectangle(left, top, side, side);
    wxGraphicsPath path = gc->CreatePath();
    for (const PackedImage::Box& box : *dark) {
        path.AddRectangle(left + box.x, top + box.y, box.width, box.height);
    }
    gc->SetBrush(*wxBLACK_BRUSH);
    gc->FillPath(path);
}

const wxImage& BarcodePanel::ScaledImage(int side) {
    // The pixel buffer is kept while the side holds and nobody else shares
    // it, so a keystroke does not allocate a fresh full-size image.
    if (!scaled.IsOk() || scaled.GetWidth() != side || scaled.GetHeight() != side ||
        scaled.HasAlpha() || scaled.GetRefData()->GetRefCount() != 1) {
        scaled = wxImage(side, side, false);
    }
    packed.ScaleToRgb(side, side, scaled.GetData());
    return scaled;
}

void BarcodePanel::ShowHint(bool shown) {
    if (shown != hintShown) {
        hintShown = shown;
        Refresh(true);
    }
}

wxString BarcodePanel::HintText() {
    return _("Type a password to see its QR code");
}

void BarcodePanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (hintShown && !HasImage()) {
        // The theme's grey for disabled text is too faint to read a hint by;
        // the margin is for the toolkit's idea of the background being a
        // shade off what the theme paints.
        dc.SetTextForeground(ReadableOn(GetBackgroundColour(),
                                        wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT),
                                        kReadableContrast + 0.5));
        dc.DrawLabel(HintText(), wxRect(dc.GetSize()), wxALIGN_CENTRE);
        return;
    }
    Draw(dc);
}

void BarcodePanel::OnSize(wxSizeEvent& event) {
    Refresh(true);
    event.Skip();
}
