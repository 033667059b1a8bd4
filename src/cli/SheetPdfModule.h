#pragma once

#include <cstdint>
#include <string>

#include "core/sheet/SheetPdfReader.h"

/// File name of the module that reads a finished sheet back, beside the
/// tool, loaded only by `sheet --check-pdf` and `verify`.
inline constexpr const char* kSheetPdfModule = "quorell-cli-pdf.so";
/// Its first export, `extern "C"`: SheetPdfReader::ReadPage, its result
/// through `read`. Unlike the tool's hand-over to the extras module, C++
/// objects cross here (the PDF's std::string, the SheetLayout, the Result
/// written through `read`). That is safe because only the extras module
/// loads this one: both are built from this tree by one compiler and both
/// link the one shared libstdc++, so they agree on every type's layout and
/// allocate and free from the same heap; the tool, which carries a
/// libstdc++ of its own, never loads it.
inline constexpr const char* kSheetPdfEntry = "QuorellReadSheetPage";
using SheetPdfEntry = void (*)(const std::string& pdf, const SheetLayout& layout, int page,
                               int labels, int dpi, Result<SheetPdfReader::Labels>* read);

/// Its other export, `extern "C"`, loaded likewise by `verify`:
/// SheetPdfReader::ReadCodes, its result through `read`.
inline constexpr const char* kPdfCodesEntry = "QuorellReadPdfCodes";
using PdfCodesEntry = void (*)(const std::string& pdf, int page, int dpi, std::int64_t maxPixels,
                               Result<SheetPdfReader::Page>* read);
