/*
 * Exports two SheetPdfReader calls from a loadable module under unmangled names, each handing its
 * result back through the caller's pointer.
 */
#include "cli/SheetPdfModule.h"

// Found by name at run time, so name and parameters must match kSheetPdfEntry and SheetPdfEntry.
extern "C" __attribute__((visibility("default"))) void QuorellReadSheetPage(
    const std::string& pdf, const SheetLayout& layout, int page, int labels, int dpi,
    Result<SheetPdfReader::Labels>* read) {
    *read = SheetPdfReader::ReadPage(pdf, layout, page, labels, dpi);
}

extern "C" __attribute__((visibility("default"))) void QuorellReadPdfCodes(
    const std::string& pdf, int page, int dpi, std::int64_t maxPixels,
    Result<SheetPdfReader::Page>* read) {
    *read = SheetPdfReader::ReadCodes(pdf, page, dpi, maxPixels);
}
