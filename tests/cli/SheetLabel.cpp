/*
 * Reads the barcode of one label in a PDF: the layout gives its page and place, pdftoppm draws
 * just that square, and the barcode witness decodes the picture.
 */
#include "SheetLabel.h"

#include <gtest/gtest.h>

#include "support/BarcodeWitness.h"

namespace clitest {

using testsupport::Quote;

std::string ReadLabel(const std::string& pdf, const SheetLayout& layout, int index,
                      const testsupport::TempDir& dir) {
    const SheetLayout::Place place = layout.PlaceOf(index);
    // Millimetres to whole pixels, cut down: 10 mm gives 118. The 300 must match the -r option
    // below.
    const auto px = [](double mm) { return std::to_string(static_cast<int>(mm / 25.4 * 300)); };
    const std::string png = dir.File("label-" + std::to_string(index));
    // Pages count from 0 in the layout and from 1 in pdftoppm.
    const std::string page = std::to_string(place.page + 1);
    EXPECT_EQ(testsupport::Run("pdftoppm -r 300 -gray -png -singlefile -f " + page + " -l " + page +
                               " -x " + px(place.x) + " -y " + px(place.y) + " -W " +
                               px(layout.LabelSize()) + " -H " + px(layout.LabelSize()) + " " +
                               Quote(pdf) + " " + Quote(png))
                  .exitCode,
              0);
    // pdftoppm adds the .png itself, and -singlefile keeps a page number out of the name.
    return testsupport::DecodeBarcode(png + ".png");
}

}  // namespace clitest
