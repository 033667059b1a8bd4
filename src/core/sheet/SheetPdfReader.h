#pragma once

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
};
