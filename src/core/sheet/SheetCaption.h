#pragma once

#include <string>
#include <vector>

#include "core/output/FontGlyphs.h"
#include "core/util/Result.h"

/// Whether people can read a label's caption: the font must have a glyph
/// for each of its characters (a missing one prints as nothing), and a
/// long name, shrunk to its label's width, must stay large enough.
class SheetCaption {
public:
    /// Below this a printed name is hard to read.
    static constexpr double kMinimumPoints = 6;

    /// Opens the caption font. Reasons: "cannot use the font '<path>': it
    /// is missing", "... it is not a font file", "... it is damaged".
    static Result<SheetCaption> Open(const std::string& fontPath);

    /// The characters of the UTF-8 `caption` the font cannot draw, each
    /// once, in order; bytes that are not UTF-8 count as such characters.
    std::vector<std::string> Missing(const std::string& caption) const;

    /// The size, in points, the caption is drawn at: its nominal size of
    /// `nominalMm`, made smaller where it would be wider than `widthMm`.
    double PointSize(const std::string& caption, double nominalMm, double widthMm) const;

private:
    explicit SheetCaption(FontGlyphs glyphs);
    FontGlyphs m_glyphs;
};
