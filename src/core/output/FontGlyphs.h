#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/util/Result.h"

/// A font file as FreeType reads it, for what it can draw: a character it
/// has no glyph for prints as nothing, in ImageMagick, the toolkit's
/// printout and the sheet's PDF alike.
class FontGlyphs {
public:
    /// Opens the font. Reasons: "cannot use the font '<path>': it is
    /// missing", "... it is not a font file", "... it is damaged".
    static Result<FontGlyphs> Open(const std::string& fontPath);

    FontGlyphs(FontGlyphs&&) noexcept;
    FontGlyphs& operator=(FontGlyphs&&) noexcept;
    ~FontGlyphs();

    /// The characters of the UTF-8 `text` the font cannot draw, each once,
    /// in order; bytes that are not UTF-8 count as such characters.
    std::vector<std::string> Missing(const std::string& text) const;

    /// How wide `text` is set unhinted, as a vector PDF lays it out, in ems.
    double WidthInEms(const std::string& text) const;

private:
    struct Font;
    explicit FontGlyphs(std::unique_ptr<Font> font);
    std::unique_ptr<Font> m_font;
};

/// Characters as a message lists them: each Printable, a space between.
std::string CharacterList(const std::vector<std::string>& characters);

/// The characters of `caption` the font at `fontPath` cannot draw, as
/// CharacterList gives them; empty when it draws them all, or when it
/// cannot be opened (CheckFontFile says why).
std::string UndrawableCharacters(const std::string& fontPath, const std::string& caption);
