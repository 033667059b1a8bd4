/*
 * Measures captions with the glyphs of one opened font, to tell what it cannot draw and how far a
 * caption shrinks.
 */
#include "core/sheet/SheetCaption.h"

#include <utility>

namespace {

constexpr double kPointsPerMm = 72 / 25.4;

}  // namespace

SheetCaption::SheetCaption(FontGlyphs glyphs) : m_glyphs(std::move(glyphs)) {}

Result<SheetCaption> SheetCaption::Open(const std::string& fontPath) {
    Result<FontGlyphs> glyphs = FontGlyphs::Open(fontPath);
    if (!glyphs) {
        return Result<SheetCaption>::Failure(glyphs.Reason());
    }
    return SheetCaption(std::move(glyphs.Value()));
}

std::vector<std::string> SheetCaption::Missing(const std::string& caption) const {
    return m_glyphs.Missing(caption);
}

double SheetCaption::PointSize(const std::string& caption, double nominalMm, double widthMm) const {
    const double width = m_glyphs.WidthInEms(caption) * nominalMm;
    // At 3 mm, 20 ems take 60 mm; in 45 mm the size becomes 3 * 45 / 60 = 2.25 mm, about 6.4
    // points.
    const double size = width > widthMm ? nominalMm * widthMm / width : nominalMm;
    return size * kPointsPerMm;
}
