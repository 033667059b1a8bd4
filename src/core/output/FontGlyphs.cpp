#include "core/output/FontGlyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/util/Printable.h"

namespace {

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

/// The code point at `i`, moving `i` past it; -1 for a byte that starts
/// no valid UTF-8 sequence (`i` then moves one byte).
long NextCodePoint(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char first = byte(i);
    int length = first < 0x80         ? 1
                 : (first >> 5) == 6  ? 2
                 : (first >> 4) == 14 ? 3
                 : (first >> 3) == 30 ? 4
                                      : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return -1;
    }
    long code = length == 1 ? first : first & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    static const long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += static_cast<std::size_t>(length);
    return code;
}

}  // namespace

struct FontGlyphs::Font {
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library;
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face;  // after the library, so freed first
};

FontGlyphs::FontGlyphs(std::unique_ptr<Font> font) : m_font(std::move(font)) {}
FontGlyphs::FontGlyphs(FontGlyphs&&) noexcept = default;
FontGlyphs& FontGlyphs::operator=(FontGlyphs&&) noexcept = default;
FontGlyphs::~FontGlyphs() = default;

Result<FontGlyphs> FontGlyphs::Open(const std::string& fontPath) {
    const std::string cannot = "cannot use the font " + Quoted(fontPath) + ": ";
    struct stat st {};
    if (::stat(fontPath.c_str(), &st) != 0) {
        return Result<FontGlyphs>::Failure(
            cannot + (errno == ENOENT ? std::string("it is missing") : std::strerror(errno)));
    }
    // FreeType would wait forever on a pipe.
    if (!S_ISREG(st.st_mode)) {
        return Result<FontGlyphs>::Failure(cannot + "it is not a regular file");
    }
    auto font = std::make_unique<Font>();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return Result<FontGlyphs>::Failure(cannot + "out of memory");
    }
    font->library.reset(library);
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Face(library, fontPath.c_str(), 0, &face);
    if (error == FT_Err_Unknown_File_Format) {
        return Result<FontGlyphs>::Failure(cannot + "it is not a font file");
    }
    if (error == FT_Err_Cannot_Open_Resource) {
        return Result<FontGlyphs>::Failure(cannot + "it cannot be read");
    }
    if (error != 0 || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        return Result<FontGlyphs>::Failure(cannot + "it is damaged");
    }
    font->face.reset(face);
    return FontGlyphs(std::move(font));
}

std::vector<std::string> FontGlyphs::Missing(const std::string& caption) const {
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < caption.size();) {
        const std::size_t start = i;
        const long code = NextCodePoint(caption, i);
        const std::string character = caption.substr(start, i - start);
        if ((code < 0 || FT_Get_Char_Index(m_font->face.get(), static_cast<FT_ULong>(code)) == 0) &&
            std::find(missing.begin(), missing.end(), character) == missing.end()) {
            missing.push_back(character);
        }
    }
    return missing;
}

double FontGlyphs::WidthInEms(const std::string& text) const {
    FT_Face face = m_font->face.get();
    // Unhinted advances in font units: what a vector PDF is laid out with.
    double advance = 0;
    for (std::size_t i = 0; i < text.size();) {
        const long code = NextCodePoint(text, i);
        const FT_UInt glyph = code < 0 ? 0 : FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0) {
            advance += static_cast<double>(face->glyph->advance.x);
        }
    }
    return advance / face->units_per_EM;
}

std::string CharacterList(const std::vector<std::string>& characters) {
    std::string list;
    for (const std::string& c : characters) {
        list += (list.empty() ? "" : " ") + Printable(c);
    }
    return list;
}

std::string UndrawableCharacters(const std::string& fontPath, const std::string& caption) {
    const Result<FontGlyphs> glyphs = FontGlyphs::Open(fontPath);
    return glyphs ? CharacterList(glyphs.Value().Missing(caption)) : std::string();
}
