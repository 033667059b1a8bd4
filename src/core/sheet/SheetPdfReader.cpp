#include "core/sheet/SheetPdfReader.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/sheet/SheetReadBack.h"

Result<SheetPdfReader::Labels> SheetPdfReader::ReadPage(const std::string& pdf,
                                                        const SheetLayout& layout, int page,
                                                        int labels, int dpi) {
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    if (!document || document->is_locked()) {
        return Result<Labels>::Failure("cannot open the sheet's PDF");
    }
    const std::unique_ptr<poppler::page> sheet(document->create_page(page));
    if (!sheet) {
        return Result<Labels>::Failure("the sheet's PDF has no page " + std::to_string(page + 1));
    }
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    const double pixelsPerMm = dpi / 25.4;
    Labels read;
    for (int i = 0; i < labels; ++i) {
        const SheetLayout::Place place = layout.PlaceOf(layout.FirstOn(page) + i);
        // Only the label's square is rendered, so memory stays a label's.
        const int x = static_cast<int>(std::floor(place.x * pixelsPerMm));
        const int y = static_cast<int>(std::floor(place.y * pixelsPerMm));
        const int side = static_cast<int>(std::ceil(layout.LabelSize() * pixelsPerMm));
        const poppler::image square = renderer.render_page(sheet.get(), dpi, dpi, x, y, side, side);
        if (!square.is_valid()) {
            read.push_back(Result<std::vector<unsigned char>>::Failure("poppler drew nothing"));
            continue;
        }
        LabelImage image;
        image.width = square.width();
        image.height = square.height();
        image.stride = square.bytes_per_row();
        image.pixels.resize(static_cast<std::size_t>(image.stride) * image.height);
        std::memcpy(image.pixels.data(), square.const_data(), image.pixels.size());
        read.push_back(SheetReadBack::Decode(image));
    }
    return read;
}
