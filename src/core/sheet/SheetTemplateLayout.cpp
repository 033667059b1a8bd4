// The sheet's layout on a product of the label database.

#include <cmath>

#include "core/sheet/LabelTemplate.h"
#include "core/sheet/SheetLayout.h"
#include "core/util/Printable.h"

namespace {

/// The largest side of a square that, with `text` mm under it, fits in
/// `area`, to a tenth of a millimetre below.
double LargestSide(const LabelTemplate::Area& area, double text) {
    double side = std::min(area.width, area.height - text);
    if (area.oval) {
        // The block's corners on the ellipse: (s/2)^2/a^2 + ((s+t)/2)^2/b^2 = 1.
        const double a2 = area.width * area.width / 4;
        const double b2 = area.height * area.height / 4;
        const double qa = 1 / a2 + 1 / b2;
        const double qb = 2 * text / b2;
        const double qc = text * text / b2 - 4;
        side = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
    }
    return std::floor(side * 10 + 1e-9) / 10;
}

}  // namespace

Result<SheetLayout> SheetLayout::FromTemplate(const LabelTemplate& product) {
    const std::string name = Quoted(product.Name());
    if (product.shape == LabelTemplate::Shape::kCd) {
        return Result<SheetLayout>::Failure(
            name + " is a CD label: its hole leaves no room for a barcode with the name under it");
    }
    SheetLayout layout;
    layout.m_paper = Paper{product.paper, product.pageWidth, product.pageHeight};
    layout.m_product = product.Name();
    layout.m_label = LargestSide(product.markup, kTextHeight);
    if (!(layout.m_label >= 1)) {
        return Result<SheetLayout>::Failure("the labels of " + name +
                                            " have no room for a barcode with the name under it");
    }
    const LabelTemplate::Area& area = product.markup;
    const double left = area.x + area.width / 2 - layout.m_label / 2;
    const double top = area.y + area.height / 2 - layout.LabelHeight() / 2;
    for (const LabelTemplate::Corner& corner : product.Corners()) {
        layout.m_slots.push_back({corner.x + left, corner.y + top});
    }
    if (layout.m_slots.empty()) {
        return Result<SheetLayout>::Failure(name + " has no labels");
    }
    return layout;
}
