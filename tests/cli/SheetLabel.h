#pragma once

#include <string>

#include "core/sheet/SheetLayout.h"
#include "support/TestSupport.h"

namespace clitest {

/// One label of the PDF as poppler renders it at 300 dpi, read by zbarimg.
std::string ReadLabel(const std::string& pdf, const SheetLayout& layout, int index,
                      const testsupport::TempDir& dir);

}  // namespace clitest
