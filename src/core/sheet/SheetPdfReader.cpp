/*
 * Renders pages of a PDF held in memory with poppler and hands the pixels to SheetReadBack, which
 * decodes the QR codes. One route draws a sheet's labels one at a time at the places the layout
 * gives; the other draws a whole page of any PDF, once its pixel count is known to be acceptable.
 * Both open and close their document under one shared mutex, which is not held while a page is
 * rendered or decoded. A document or page that cannot be opened fails the whole call, whereas a
 * label that cannot be read fails only its own entry.
 */
#include "core/sheet/SheetPdfReader.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/sheet/SheetReadBack.h"

namespace {

// poppler's C++ wrapper counts its documents, unguarded, and frees its
// global settings when the count drops to none: documents of threads that
// come and go together would free them under each other's feet.
std::mutex g_documents;

struct CloseDocument {
    void operator()(poppler::document* document) const {
        const std::lock_guard<std::mutex> lock(g_documents);
        delete document;
    }
};

using Document = std::unique_ptr<poppler::document, CloseDocument>;

// poppler reads the raw bytes in place, so `pdf` has to outlive the returned document. The result
// is null when poppler cannot open the data, and a document that needs a password comes back
// locked, so callers test for both.
Document Load(const std::string& pdf) {
    const std::lock_guard<std::mutex> lock(g_documents);
    return Document(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
}

}  // namespace

Result<SheetPdfReader::Labels> SheetPdfReader::ReadPage(const std::string& pdf,
                                                        const SheetLayout& layout, int page,
                                                        int labels, int dpi) {
    const Document document = Load(pdf);
    if (!document || document->is_locked()) {
        return Result<Labels>::Failure("cannot open the sheet's PDF");
    }
    // Declared after `document`, so the page is destroyed before the document it belongs to. Pages
    // count from 0 here and from 1 in the message.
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
        // PlaceOf takes a label's number within the whole sheet, as SheetPdf::Add counts them, not
        // its number on the page.
        const SheetLayout::Place place = layout.PlaceOf(layout.FirstOn(page) + i);
        // Only the label's square is rendered, so memory stays a label's.
        const int x = static_cast<int>(std::floor(place.x * pixelsPerMm));
        const int y = static_cast<int>(std::floor(place.y * pixelsPerMm));
        // The corner is rounded down and the side up: at 300 dpi a place at 10 mm starts at pixel
        // 118 (118.11), and a 30 mm side takes 355 pixels (354.33). The caption and thumbprint are
        // drawn below this square.
        const int side = static_cast<int>(std::ceil(layout.LabelSize() * pixelsPerMm));
        const poppler::image square = renderer.render_page(sheet.get(), dpi, dpi, x, y, side, side);
        if (!square.is_valid()) {
            // A failed entry still takes its slot, so entry i stays the result of label i.
            read.push_back(Result<std::vector<unsigned char>>::Failure("poppler drew nothing"));
            continue;
        }
        LabelImage image;
        image.width = square.width();
        image.height = square.height();
        image.stride = square.bytes_per_row();
        // Sized by the stride, not the width, since rows may end in padding.
        image.pixels.resize(static_cast<std::size_t>(image.stride) * image.height);
        std::memcpy(image.pixels.data(), square.const_data(), image.pixels.size());
        read.push_back(SheetReadBack::Decode(image));
    }
    return read;
}

Result<SheetPdfReader::Page> SheetPdfReader::ReadCodes(const std::string& pdf, int page, int dpi,
                                                       std::int64_t maxPixels) {
    const Document document = Load(pdf);
    if (!document || document->is_locked()) {
        return Result<Page>::Failure("cannot open the PDF");
    }
    Page read;
    read.pages = document->pages();
    // A negative page asks for the count alone, so `codes` stays empty.
    if (page < 0) {
        return read;
    }
    const std::unique_ptr<poppler::page> sheet(page < read.pages ? document->create_page(page)
                                                                 : nullptr);
    if (!sheet) {
        return Result<Page>::Failure("the PDF has no page " + std::to_string(page + 1));
    }
    // Points are 1/72 in; the page as the viewer shows it, turned or not.
    const poppler::rectf box = sheet->page_rect(poppler::crop_box);
    // The page box is given unturned, so a page on its side swaps width and height: 595 x 842
    // points turned, at 144 dpi, makes 1684 x 1190 pixels.
    const bool turned = sheet->orientation() == poppler::page::landscape ||
                        sheet->orientation() == poppler::page::seascape;
    const double width = std::ceil((turned ? box.height() : box.width()) * dpi / 72.0);
    const double height = std::ceil((turned ? box.width() : box.height()) * dpi / 72.0);
    // Multiplied as doubles, because a huge page could overflow an int: 50000 x 50000 is already
    // 2.5 billion. This must come before render_page, which allocates the image.
    if (!(width * height <= static_cast<double>(maxPixels))) {
        return Result<Page>::Failure("page " + std::to_string(page + 1) + " is " +
                                     std::to_string(static_cast<long long>(width)) + " x " +
                                     std::to_string(static_cast<long long>(height)) +
                                     " pixels at " + std::to_string(dpi) + " dpi, more than " +
                                     std::to_string(maxPixels));
    }
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    // One byte a pixel, matching the 1 passed to DecodeAll as bytesPerPixel; the two must change
    // together.
    renderer.set_image_format(poppler::image::format_gray8);
    const poppler::image image = renderer.render_page(sheet.get(), dpi, dpi);
    if (!image.is_valid()) {
        return Result<Page>::Failure("poppler drew nothing of page " + std::to_string(page + 1));
    }
    read.codes = SheetReadBack::DecodeAll(reinterpret_cast<const std::uint8_t*>(image.const_data()),
                                          image.width(), image.height(), image.bytes_per_row(), 1);
    return read;
}
