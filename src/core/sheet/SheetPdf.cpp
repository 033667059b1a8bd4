#include "core/sheet/SheetPdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/output/OutputDefaults.h"
#include "core/util/Printable.h"

namespace {

// The release function is a template argument, so the deleter holds no state and no pointer to it
// has to be passed when a handle is created.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using SurfacePtr =
    std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using ContextPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
using FontFacePtr =
    std::unique_ptr<cairo_font_face_t, Deleter<cairo_font_face_t, cairo_font_face_destroy>>;
using FcPatternPtr = std::unique_ptr<FcPattern, Deleter<FcPattern, FcPatternDestroy>>;
using PatternPtr =
    std::unique_ptr<cairo_pattern_t, Deleter<cairo_pattern_t, cairo_pattern_destroy>>;

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerMm = 72 / kMmPerInch;

/// The font face of the file at `path`. cairo opens the file itself and
/// keeps it as long as it needs: a FreeType face handed in would have to
/// outlive cairo's own font cache.
Result<FontFacePtr> LoadFont(const std::string& path) {
    const FcPatternPtr pattern(FcPatternCreate());
    if (!pattern ||
        !FcPatternAddString(pattern.get(), FC_FILE,
                            reinterpret_cast<const FcChar8*>(path.c_str())) ||
        !FcPatternAddInteger(pattern.get(), FC_INDEX, 0)) {
        return Result<FontFacePtr>::Failure("cannot use the font " + Quoted(path) +
                                            ": out of memory");
    }
    FontFacePtr face(cairo_ft_font_face_create_for_pattern(pattern.get()));
    const cairo_status_t status = cairo_font_face_status(face.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        return Result<FontFacePtr>::Failure("cannot use the font " + Quoted(path) + ": " +
                                            cairo_status_to_string(status));
    }
    return face;
}

/// One line of text centred on `centre`, its baseline at `baseline`, made
/// smaller than `size` where it would be wider than `width`.
void CentredLine(cairo_t* cr, const std::string& text, double centre, double baseline, double size,
                 double width) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // Width grows about linearly with size, so one correction is enough: a 64 mm line at 3.2 on a
    // 40 mm label is redrawn at 2. It is measured again because centring needs the final width.
    if (extents.x_advance > width) {
        size *= width / extents.x_advance;
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, text.c_str(), &extents);
    }
    cairo_move_to(cr, centre - extents.x_advance / 2, baseline);
    cairo_show_text(cr, text.c_str());
}

/// The symbol as a 1-bit mask, a pixel a module: cairo's A1 pixels are
/// packed in 32-bit words, the first pixel in the low bit on a
/// little-endian machine and in the high bit on a big-endian one.
SurfacePtr ModuleMask(const QRCodeEncoder::Modules& modules) {
    const int width = modules.width;
    SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A1, width, width));
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) {
        // A mask in an error state is handed back as it is. Using it puts the drawing context into
        // error too, and the caller's Check reports that.
        return mask;
    }
    // Direct pixel access must be bracketed by this flush and the mark_dirty call below, or cairo
    // may work from stale contents.
    cairo_surface_flush(mask.get());
    unsigned char* data = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    for (int row = 0; row < width; ++row) {
        auto* words =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        // The stride is in bytes and may exceed the symbol's width, so whole words are cleared,
        // padding included.
        std::fill(words, words + stride / 4, 0u);
        for (int column = 0; column < width; ++column) {
            if (modules.dark[static_cast<std::size_t>(row * width + column)]) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                // Column 35 is bit 3 from the top of word 1, the mask 0x10000000.
                words[column / 32] |= 0x80000000u >> (column % 32);
#else
                // Column 35 is bit 3 from the bottom of word 1, the mask 8.
                words[column / 32] |= 1u << (column % 32);
#endif
            }
        }
    }
    cairo_surface_mark_dirty(mask.get());
    return mask;
}

/// Draws `label` with its top-left corner at the origin; units are millimetres.
void DrawLabel(cairo_t* cr, const SheetLabel& label, double side, cairo_font_face_t* font) {
    const int width = label.modules.width;
    // The side is shared between the symbol and a margin on each end, so the quiet zone scales
    // with the modules.
    const double module = side / (width + 2 * OutputDefaults::kMargin);
    const double inset = OutputDefaults::kMargin * module;
    cairo_set_source_rgb(cr, 0, 0, 0);
    // One image mask a symbol, sampled nearest-neighbour (in the PDF an
    // /ImageMask with /Interpolate false): every module edge falls on the
    // device pixel nearest its place at any resolution, and the symbol costs
    // about a kilobyte where a rectangle a run cost eighteen.
    if (width > 0) {
        const SurfacePtr mask = ModuleMask(label.modules);
        const PatternPtr pattern(cairo_pattern_create_for_surface(mask.get()));
        cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
        cairo_save(cr);
        cairo_translate(cr, inset, inset);
        // After this one unit is one module, which makes each mask pixel cover one module. The
        // restore below returns to millimetres for the text.
        cairo_scale(cr, module, module);
        cairo_mask(cr, pattern.get());
        cairo_restore(cr);
    }

    cairo_set_font_face(cr, font);
    const double centre = side / 2;
    // On a 40 mm label the caption's baseline is at 44.2. The thumbprint lines follow at 47.52 and
    // 50.04, and the latter is exactly LabelHeight(), so a third line would run into the gap.
    double baseline = side + 1 + SheetLayout::kCaptionSize;
    CentredLine(cr, label.caption, centre, baseline, SheetLayout::kCaptionSize, side);
    std::size_t start = 0;
    baseline += SheetLayout::kCaptionSize * 0.25;
    // The comparison includes the end, so the last line is drawn without needing a newline after
    // it; `start` then passes the end and stops the loop.
    while (start <= label.thumbprint.size()) {
        std::size_t end = label.thumbprint.find('\n', start);
        if (end == std::string::npos) {
            end = label.thumbprint.size();
        }
        baseline += SheetLayout::kThumbprintSize * 1.2;
        CentredLine(cr, label.thumbprint.substr(start, end - start), centre, baseline,
                    SheetLayout::kThumbprintSize, side);
        start = end + 1;
    }
}

Status Check(cairo_t* cr) {
    // cairo errors stick: once a call fails, later drawing on the context does nothing and the
    // first error remains. One check after a whole label therefore covers each step.
    const cairo_status_t status = cairo_status(cr);
    if (status != CAIRO_STATUS_SUCCESS) {
        return Status::Failure(cairo_status_to_string(status));
    }
    return Status::Ok();
}

/// cairo hands its output over a few dozen bytes at a time: they go to the
/// sink in pieces of this size, and at the end of each page.
constexpr std::size_t kSinkPiece = 64 * 1024;

}  // namespace

struct SheetPdf::Parts {
    Parts(const SheetLayout& l, FontFacePtr f) : layout(l), font(std::move(f)) {}

    SheetLayout layout;
    FontFacePtr font;
    Sink sink;
    // Before the surface, which may still write while it is destroyed.
    std::string pending;  // output not yet handed to the sink
    bool refused = false;
    SurfacePtr surface;
    ContextPtr cr;
    int labels = 0;

    /// Hands the pending output to the sink; false once it has refused.
    bool Flush() {
        if (!refused && !pending.empty()) {
            refused = !sink ||
                      !sink(reinterpret_cast<const unsigned char*>(pending.data()), pending.size());
        }
        pending.clear();
        return !refused;
    }

    static cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
        Parts& p = *static_cast<Parts*>(closure);
        if (p.refused) {
            return CAIRO_STATUS_WRITE_ERROR;
        }
        p.pending.append(reinterpret_cast<const char*>(data), length);
        if (p.pending.size() >= kSinkPiece && !p.Flush()) {
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }
};

SheetPdf::SheetPdf(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

SheetPdf::~SheetPdf() {
    // A sheet left unfinished is dropped: cairo would otherwise finish it
    // into a sink whose owner may be gone already.
    m_parts->sink = nullptr;
    m_parts->refused = true;
}

Result<std::unique_ptr<SheetPdf>> SheetPdf::Open(const SheetLayout& layout,
                                                 const std::string& fontPath) {
    Result<FontFacePtr> font = LoadFont(fontPath);
    if (!font) {
        return font.GetStatus();
    }
    auto parts = std::make_unique<Parts>(layout, std::move(font.Value()));
    return std::unique_ptr<SheetPdf>(new SheetPdf(std::move(parts)));
}

Status SheetPdf::Begin(Sink sink) {
    Parts& p = *m_parts;
    p.sink = std::move(sink);
    p.pending.clear();
    p.refused = false;
    const SheetLayout::Paper& paper = p.layout.GetPaper();
    p.surface.reset(cairo_pdf_surface_create_for_stream(
        Parts::Append, &p, paper.width * kPointsPerMm, paper.height * kPointsPerMm));
    cairo_pdf_surface_set_metadata(p.surface.get(), CAIRO_PDF_METADATA_CREATOR, "Quorell");
    p.cr.reset(cairo_create(p.surface.get()));
    cairo_scale(p.cr.get(), kPointsPerMm, kPointsPerMm);
    p.labels = 0;
    return Check(p.cr.get());
}

Status SheetPdf::Add(const SheetLabel& label) {
    Parts& p = *m_parts;
    if (!p.cr) {
        return Status::Failure("cannot draw the sheet: it was never begun");
    }
    const SheetLayout::Place place = p.layout.PlaceOf(p.labels);
    if (p.labels > 0 && place.page != p.layout.PlaceOf(p.labels - 1).page) {
        // The full page goes to the sink now, not with the rest at the end.
        cairo_show_page(p.cr.get());
        if (!p.Flush()) {
            return Status::Failure(std::string("cannot draw the sheet: ") +
                                   cairo_status_to_string(CAIRO_STATUS_WRITE_ERROR));
        }
    }
    ++p.labels;
    cairo_save(p.cr.get());
    cairo_translate(p.cr.get(), place.x, place.y);
    DrawLabel(p.cr.get(), label, p.layout.LabelSize(), p.font.get());
    cairo_restore(p.cr.get());
    const Status drawn = Check(p.cr.get());
    if (!drawn) {
        return Status::Failure("cannot draw the sheet: " + drawn.Reason());
    }
    return Status::Ok();
}

Status SheetPdf::Finish() {
    Parts& p = *m_parts;
    if (!p.surface) {
        return Status::Failure("cannot write the sheet: it was never begun");
    }
    p.cr.reset();
    cairo_surface_finish(p.surface.get());
    cairo_status_t status = cairo_surface_status(p.surface.get());
    p.surface.reset();
    if (!p.Flush() && status == CAIRO_STATUS_SUCCESS) {
        status = CAIRO_STATUS_WRITE_ERROR;
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        return Status::Failure(std::string("cannot write the sheet: ") +
                               cairo_status_to_string(status));
    }
    return Status::Ok();
}

Result<LabelImage> SheetPdf::Draw(const SheetLabel& label, int dpi) const {
    const Parts& p = *m_parts;
    const double pixelsPerMm = dpi / kMmPerInch;
    LabelImage image;
    // Rounds up so that no partial pixel is cut off: 40 mm at 300 dpi is 472.4 pixels and becomes
    // 473.
    image.width = static_cast<int>(std::ceil(p.layout.LabelSize() * pixelsPerMm));
    image.height = static_cast<int>(std::ceil(p.layout.LabelHeight() * pixelsPerMm));
    image.stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, image.width);
    // Filling with 0xFF gives a white background, since DrawLabel paints only the black parts.
    image.pixels.assign(static_cast<std::size_t>(image.stride) * image.height, 0xFF);
    // The surface draws straight into this vector's memory, so the vector must not be resized or
    // moved until the surface is finished.
    const SurfacePtr surface(cairo_image_surface_create_for_data(
        image.pixels.data(), CAIRO_FORMAT_RGB24, image.width, image.height, image.stride));
    {
        const ContextPtr cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), pixelsPerMm, pixelsPerMm);
        DrawLabel(cr.get(), label, p.layout.LabelSize(), p.font.get());
        const Status drawn = Check(cr.get());
        if (!drawn) {
            return Result<LabelImage>::Failure("cannot draw the label: " + drawn.Reason());
        }
    }
    cairo_surface_finish(surface.get());
    return image;
}

Result<std::string> SheetPdf::Write(const std::vector<SheetLabel>& labels,
                                    const SheetLayout& layout, const std::string& fontPath) {
    Result<std::unique_ptr<SheetPdf>> sheet = Open(layout, fontPath);
    if (!sheet) {
        return sheet.GetStatus();
    }
    // Declared after `sheet`, so on a failed return it is destroyed first. The sheet's destructor
    // clears the sink before cairo closes, which keeps the callback from writing to the dead
    // string.
    std::string pdf;
    Status status = sheet.Value()->Begin([&pdf](const unsigned char* data, std::size_t length) {
        pdf.append(reinterpret_cast<const char*>(data), length);
        return true;
    });
    // The first failure ends the loop and skips Finish, and the partly written PDF is not
    // returned.
    for (std::size_t i = 0; status && i < labels.size(); ++i) {
        status = sheet.Value()->Add(labels[i]);
    }
    if (status) {
        status = sheet.Value()->Finish();
    }
    if (!status) {
        return status;
    }
    return pdf;
}

Result<LabelImage> SheetPdf::Render(const SheetLabel& label, const SheetLayout& layout,
                                    const std::string& fontPath, int dpi) {
    const Result<std::unique_ptr<SheetPdf>> sheet = Open(layout, fontPath);
    if (!sheet) {
        return sheet.GetStatus();
    }
    // Draw uses just the layout and the font, so no Begin is needed.
    return sheet.Value()->Draw(label, dpi);
}
