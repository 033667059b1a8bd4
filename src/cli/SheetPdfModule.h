#pragma once

#include <string>

#include "core/sheet/SheetPdfReader.h"

/// File name of the module that reads a finished sheet back, beside the
/// tool, loaded only by `sheet --check-pdf`.
inline constexpr const char* kSheetPdfModule = "quorell-cli-pdf.so";
/// Its one export, `extern "C"`: SheetPdfReader::ReadPage, its result
/// through `read`. Both sides share one C++ library.
inline constexpr const char* kSheetPdfEntry = "QuorellReadSheetPage";
using SheetPdfEntry = void (*)(const std::string& pdf, const SheetLayout& layout, int page,
                               int labels, int dpi, Result<SheetPdfReader::Labels>* read);
