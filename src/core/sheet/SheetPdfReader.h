#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/sheet/SheetLayout.h"
#include "core/util/Result.h"

/// Reads the labels of a finished sheet back from its PDF as a viewer
/// (poppler) renders the pages, each label as SheetReadBack decodes it.
class SheetPdfReader {
public:
    /// What each label carries, or why it cannot be read.
    using Labels = std::vector<Result<std::vector<unsigned char>>>;

    /// The first `labels` labels of page `page` (from 0) of the whole sheet
    /// `pdf`, the page rendered antialiased at `dpi`. Fails with "cannot
    /// open the sheet's PDF" or "the sheet's PDF has no page <n>".
    static Result<Labels> ReadPage(const std::string& pdf, const SheetLayout& layout, int page,
                                   int labels, int dpi);

    /// One page of any PDF and what every QR code on it carries.
    struct Page {
        int pages = 0;  // how many the document has
        std::vector<std::vector<unsigned char>> codes;
    };
    /// How many pages `pdf` has, and nothing drawn, for a `page` below 0;
    /// otherwise page `page` (from 0) of `pdf` rendered whole at `dpi` and read as
    /// SheetReadBack::DecodeAll reads a photo. A page larger than
    /// `maxPixels` at `dpi` is refused before it is drawn. Fails with
    /// "cannot open the PDF", "the PDF has no page <n>" or "page <n> is
    /// W x H pixels at <dpi> dpi, more than <maxPixels>".
    static Result<Page> ReadCodes(const std::string& pdf, int page, int dpi,
                                  std::int64_t maxPixels);
};
