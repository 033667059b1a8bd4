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

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using SurfacePtr =
    std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using ContextPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
using FontFacePtr =
    std::unique_ptr<cairo_font_face_t, Deleter<cairo_font_face_t, cairo_font_face_destroy>>;
using PatternPtr = std::unique_ptr<FcPattern, Deleter<FcPattern, FcPatternDestroy>>;

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerMm = 72 / kMmPerInch;

/// The font face of the file at `path`. cairo opens the file itself and
/// keeps it as long as it needs: a FreeType face handed in would have to
/// outlive cairo's own font cache.
Result<FontFacePtr> LoadFont(const std::string& path) {
    const PatternPtr pattern(FcPatternCreate());
    if (!pattern ||
        !FcPatternAddString(pattern.get(), FC_FILE,
                            reinterpret_cast<const FcChar8*>(path.c_str())) ||
        !FcPatternAddInteger(pattern.get(), FC_INDEX, 0)) {
        return Result<FontFacePtr>::Failure("cannot use the font '" + path + "': out of memory");
    }
    FontFacePtr face(cairo_ft_font_face_create_for_pattern(pattern.get()));
    const cairo_status_t status = cairo_font_face_status(face.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        return Result<FontFacePtr>::Failure("cannot use the font '" + path +
                                            "': " + cairo_status_to_string(status));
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
    if (extents.x_advance > width) {
        size *= width / extents.x_advance;
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, text.c_str(), &extents);
    }
    cairo_move_to(cr, centre - extents.x_advance / 2, baseline);
    cairo_show_text(cr, text.c_str());
}

/// Draws `label` with its top-left corner at the origin; units are millimetres.
void DrawLabel(cairo_t* cr, const SheetLabel& label, double side, cairo_font_face_t* font) {
    const int width = label.modules.width;
    const double module = side / (width + 2 * OutputDefaults::kMargin);
    const double inset = OutputDefaults::kMargin * module;
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Each run of dark modules in a row is one rectangle, and the whole
    // symbol one path filled once: cairo's PDF output grows with the
    // square of the number of fills.
    cairo_new_path(cr);
    for (int row = 0; row < width; ++row) {
        for (int column = 0; column < width;) {
            if (!label.modules.dark[static_cast<std::size_t>(row * width + column)]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < width &&
                   label.modules.dark[static_cast<std::size_t>(row * width + column)]) {
                ++column;
            }
            cairo_rectangle(cr, inset + first * module, inset + row * module,
                            (column - first) * module, module);
        }
    }
    cairo_fill(cr);

    cairo_set_font_face(cr, font);
    const double centre = side / 2;
    double baseline = side + 1 + SheetLayout::kCaptionSize;
    CentredLine(cr, label.caption, centre, baseline, SheetLayout::kCaptionSize, side);
    std::size_t start = 0;
    baseline += SheetLayout::kCaptionSize * 0.25;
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
    const cairo_status_t status = cairo_status(cr);
    if (status != CAIRO_STATUS_SUCCESS) {
        return Status::Failure(cairo_status_to_string(status));
    }
    return Status::Ok();
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Result<std::string> SheetPdf::Write(const std::vector<SheetLabel>& labels,
                                    const SheetLayout& layout, const std::string& fontPath) {
    Result<FontFacePtr> font = LoadFont(fontPath);
    if (!font) {
        return font.GetStatus();
    }
    std::string pdf;
    const SheetLayout::Paper& paper = layout.GetPaper();
    const SurfacePtr surface(cairo_pdf_surface_create_for_stream(
        Append, &pdf, paper.width * kPointsPerMm, paper.height * kPointsPerMm));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Quorell");
    {
        const ContextPtr cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), kPointsPerMm, kPointsPerMm);
        int page = 0;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const SheetLayout::Place place = layout.PlaceOf(static_cast<int>(i));
            if (place.page != page) {
                cairo_show_page(cr.get());
                page = place.page;
            }
            cairo_save(cr.get());
            cairo_translate(cr.get(), place.x, place.y);
            DrawLabel(cr.get(), labels[i], layout.LabelSize(), font.Value().get());
            cairo_restore(cr.get());
        }
        const Status drawn = Check(cr.get());
        if (!drawn) {
            return Result<std::string>::Failure("cannot draw the sheet: " + drawn.Reason());
        }
    }
    cairo_surface_finish(surface.get());
    const cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        return Result<std::string>::Failure(std::string("cannot write the sheet: ") +
                                            cairo_status_to_string(status));
    }
    return pdf;
}

Result<LabelImage> SheetPdf::Render(const SheetLabel& label, const SheetLayout& layout,
                                    const std::string& fontPath, int dpi) {
    Result<FontFacePtr> font = LoadFont(fontPath);
    if (!font) {
        return font.GetStatus();
    }
    const double pixelsPerMm = dpi / kMmPerInch;
    LabelImage image;
    image.width = static_cast<int>(std::ceil(layout.LabelSize() * pixelsPerMm));
    image.height = static_cast<int>(std::ceil(layout.LabelHeight() * pixelsPerMm));
    image.stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, image.width);
    image.pixels.assign(static_cast<std::size_t>(image.stride) * image.height, 0xFF);
    const SurfacePtr surface(cairo_image_surface_create_for_data(
        image.pixels.data(), CAIRO_FORMAT_RGB24, image.width, image.height, image.stride));
    {
        const ContextPtr cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), pixelsPerMm, pixelsPerMm);
        DrawLabel(cr.get(), label, layout.LabelSize(), font.Value().get());
        const Status drawn = Check(cr.get());
        if (!drawn) {
            return Result<LabelImage>::Failure("cannot draw the label: " + drawn.Reason());
        }
    }
    cairo_surface_finish(surface.get());
    return image;
}
